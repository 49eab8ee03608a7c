// Runs refused before any work because they cannot reasonably finish: every
// pair of a large points file without --all, and an answer larger than the
// free space where it goes. Each refusal is one line and leaves nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/dialogue.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::runQuorvane;
using testing::writeFile;

std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// `count` open points in a row, flowing east.
std::string rowOfPoints(int count) {
  std::string text = "x,y,t\n";
  for (int x = 0; x < count; ++x) text += std::to_string(x) + ",0,0\n";
  return text;
}

TEST(RefusedUpFront, EveryPairOfALargePointsFileNeedsAll) {
  testing::TempDir dir;
  const std::string sources = dir.file("sources.csv");
  writeFile(sources, "x,y\n0,0\n");
  struct Case {
    int points;
    std::vector<std::string> more;
    int status;
  };
  const Case cases[] = {
      {20000, {}, 0},  // the most without --all
      {20001, {}, 2},
      {20001, {"--all"}, 0},
      {20001, {"--sources", sources}, 0},  // a narrower question needs no --all
      {20001, {"--targets", sources}, 0},
  };
  const std::string points = dir.file("points.csv");
  const std::string output = dir.file("out.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + (c.more.empty() ? "" : " with " + c.more[0]));
    writeFile(points, rowOfPoints(c.points));
    std::vector<std::string> args = {points, "-q", "-o", output};
    // One source's block alone keeps a whole run short.
    if (c.more.empty() || c.more[0] == "--all") {
      args.insert(args.end(), {"--shard", std::to_string(c.points) + "/" + std::to_string(c.points)});
    }
    args.insert(args.end(), c.more.begin(), c.more.end());
    const std::set<std::string> before = namesIn(dir.path());
    const auto run = runQuorvane(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_TRUE(std::filesystem::exists(output));
    } else {
      EXPECT_EQ(run.err, "quorvane: error: points file \"" + points +
                             "\" has 20001 open points, more than 20000 for every pair of them; give --sources or "
                             "--targets, or --all to run them all\n");
      EXPECT_EQ(namesIn(dir.path()), before);
    }
    std::filesystem::remove(output);
    std::filesystem::remove(output + ".manifest");
  }
}

// The dialogue has always run every pair of the file it is given.
TEST(RefusedUpFront, TheDialogueRunsEveryPairOfALargePointsFile) {
  testing::TempDir dir;
  writeFile(dir.file("points.csv"), rowOfPoints(20001));
  testing::ScopedWorkingDirectory cwd(dir.path());
  JobSettings settings;
  settings.shard = Shard{20001, 20001};  // the last source's block alone
  std::istringstream in("points.csv\n\n\n");
  std::ostringstream out;
  EXPECT_EQ(runDialogue(in, out, settings), 0) << out.str();
  EXPECT_EQ(testing::lineCount(readFile(dir.file("results.csv"))), 20001u + 1);
}

// The free space the program reads for its output's file system, stated for
// the test's lifetime (QUORVANE_TEST_FREE_BYTES).
class StatedFreeSpace {
 public:
  explicit StatedFreeSpace(std::uint64_t bytes) {
    ::setenv("QUORVANE_TEST_FREE_BYTES", std::to_string(bytes).c_str(), 1);
  }
  ~StatedFreeSpace() { ::unsetenv("QUORVANE_TEST_FREE_BYTES"); }
  StatedFreeSpace(const StatedFreeSpace&) = delete;
  StatedFreeSpace& operator=(const StatedFreeSpace&) = delete;
};

// Each form's answer is written where exactly its own bytes and a record of
// the shortest kind (12 bytes) per block of the run's state are free: the
// check refuses nothing that fits. Where the bytes are known before the run
// (a matrix), one byte less is refused; a whole CSV is refused on half its
// size.
TEST(RefusedUpFront, AnAnswerLargerThanTheFreeSpaceIsRefusedAndNothingElse) {
  testing::TempDir dir;
  constexpr int kPoints = 300;
  const std::string points = dir.file("points.csv");
  writeFile(points, rowOfPoints(kPoints));
  // Below what room the run is refused besides: none, half its bytes, or
  // one byte less than it takes.
  enum class Refused { kNever, kBelowHalf, kBelowItsOwn };
  struct Case {
    std::string output;
    std::vector<std::string> more;
    Refused refused;
  };
  const Case cases[] = {
      {"r.csv", {}, Refused::kBelowHalf},
      {"r.csv", {"--precision", "full"}, Refused::kNever},
      {"r.csv", {"--max-cost", "5"}, Refused::kNever},  // far fewer rows than pairs
      {"r.csv", {"--nearest", "2"}, Refused::kNever},
      {"r.csv.zst", {}, Refused::kNever},  // compressed far below its text
      {"r.npy", {}, Refused::kBelowItsOwn},
      {"r.npy", {"--dtype", "float32", "--nearest", "3"}, Refused::kBelowItsOwn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + (c.more.empty() ? "" : " " + c.more[0]));
    std::vector<std::string> args = {points, "-q", "-o", dir.file(c.output)};
    args.insert(args.end(), c.more.begin(), c.more.end());
    // The answer's bytes, as a run with room to spare writes them.
    const std::set<std::string> inputs = namesIn(dir.path());
    ASSERT_EQ(runQuorvane(args).status, 0);
    std::uint64_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (inputs.count(entry.path().filename().string()) == 0) {
        written += entry.file_size();
        std::filesystem::remove(entry.path());
      }
    }
    const std::uint64_t room = written + 12 * kPoints;
    {
      const StatedFreeSpace free(room);
      const auto run = runQuorvane(args);
      EXPECT_EQ(run.status, 0) << run.err;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (inputs.count(entry.path().filename().string()) == 0) std::filesystem::remove(entry.path());
    }
    if (c.refused != Refused::kNever) {
      const StatedFreeSpace free(c.refused == Refused::kBelowItsOwn ? room - 1 : written / 2);
      const auto run = runQuorvane(args);
      EXPECT_EQ(run.status, 1);
      const std::string says = "quorvane: error: results file \"" + dir.file(c.output) + "\" needs at least ";
      EXPECT_EQ(run.err.substr(0, says.size()), says);
      EXPECT_NE(run.err.find(", more than the "), std::string::npos) << run.err;
      EXPECT_TRUE(run.err.ends_with(" free on its file system\n")) << run.err;
      EXPECT_EQ(namesIn(dir.path()), inputs);
    }
  }
}

}  // namespace
}  // namespace quorvane
