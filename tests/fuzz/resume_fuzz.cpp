// libFuzzer entry for resuming: the fuzzer's bytes damage the partial
// results and the run state of an interrupted run (bytes changed, inserted,
// removed, or the file cut), then the run is resumed. It must end with the
// exact bytes of an uninterrupted run, or be refused with an InputError that
// leaves both files as they were. Anything else aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "main/run_job.hpp"
#include "results/results_file.hpp"
#include "run/resume.hpp"
#include "system/error_types.hpp"

namespace {

using quorvane::JobSettings;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

[[noreturn]] void wrong(const char* what) {
  std::fprintf(stderr, "resume: %s\n", what);
  std::abort();
}

// A small mine, its uninterrupted results, and an interrupted run's files:
// the first `kKept` blocks in the partial file and vouched for by the state.
struct Fixture {
  static constexpr std::size_t kKept = 6;
  std::string dir;
  JobSettings settings;
  std::string whole;
  std::string partial;
  std::string state;

  Fixture() {
    dir = (std::filesystem::temp_directory_path() / ("quorvane-resume-fuzz-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string points = "x,y,t\n";
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x)
        points +=
            std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(((x * 3 + y) % 8) * 45 - 135) + "\n";
    }
    settings.pointsPath = dir + "/points.csv";
    writeAll(settings.pointsPath, points);
    settings.outputPath = dir + "/r.csv";
    settings.threads = 1;
    std::ostringstream ignored;
    quorvane::runJob(settings, ignored, ignored);
    whole = readAll(settings.outputPath);

    // An interrupted run: its state from a stop before any block, then the
    // blocks written and recorded as the run would have.
    std::atomic<bool> stop{true};
    settings.stop = &stop;
    quorvane::runJob(settings, ignored, ignored);
    settings.stop = nullptr;
    const quorvane::SavedState saved = quorvane::loadRunState(settings.outputPath);
    quorvane::RunJournal journal(settings.outputPath, saved.identity);
    std::size_t at = quorvane::kResultsHeader.size();
    for (std::size_t block = 0; block < kKept; ++block) {
      std::size_t end = at;
      for (std::size_t row = 0; row < saved.identity.openPoints; ++row) end = whole.find('\n', end) + 1;
      journal.append(journal.recordFor(std::string_view(whole).substr(at, end - at)));
      at = end;
    }
    partial = whole.substr(0, at);
    state = readAll(quorvane::resumeStatePathFor(settings.outputPath));
    settings.resume = true;
  }
};

void damage(std::string& text, FuzzedDataProvider& data) {
  const int edits = data.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    const std::size_t at = data.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1);
    switch (data.ConsumeIntegralInRange(0, 3)) {
      case 0:
        text[at] = data.ConsumeIntegral<char>();
        break;
      case 1:
        text.insert(at, 1, data.ConsumeIntegral<char>());
        break;
      case 2:
        text.erase(at, data.ConsumeIntegralInRange<std::size_t>(1, 64));
        break;
      default:
        text.resize(at);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const Fixture fixture;
  FuzzedDataProvider data(bytes, size);
  std::string partial = fixture.partial;
  std::string state = fixture.state;
  damage(partial, data);
  damage(state, data);
  const std::string partialPath = quorvane::partialPathFor(fixture.settings.outputPath);
  const std::string statePath = quorvane::resumeStatePathFor(fixture.settings.outputPath);
  std::filesystem::remove(fixture.settings.outputPath);
  writeAll(partialPath, partial);
  writeAll(statePath, state);
  std::ostringstream ignored;
  try {
    quorvane::runJob(fixture.settings, ignored, ignored);
  } catch (const quorvane::InputError&) {
    if (readAll(partialPath) != partial || readAll(statePath) != state) wrong("a refusal changed the saved files");
    if (std::filesystem::exists(fixture.settings.outputPath)) wrong("a refusal wrote results");
    return 0;
  }
  if (readAll(fixture.settings.outputPath) != fixture.whole) wrong("resumed to a different file");
  return 0;
}
