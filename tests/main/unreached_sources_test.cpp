// Sources that reach fewer targets than --nearest asks for, or none: every
// form of the answer (text at each precision, map coordinates, .csv.zst,
// each way of sweeping, shards merged, a resumed run) keeps the rows they
// have and one row for a source that reaches none, the same rows the
// all-pairs CSV gives; and every run notes how many sources reach no target.
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "main/run_job.hpp"
#include "results/content_hash.hpp"
#include "results/results_file.hpp"
#include "run/resume.hpp"
#include "run/shard_manifest.hpp"
#include "support/results_rows.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

// Three pockets walled off by rock: the left one with four targets, the
// right one with two, and one cell alone. Source (6,1) reaches two targets,
// (7,3) one besides itself, and (9,2), a target too, none but itself.
std::string pocketsText() {
  std::string text = "x,y,t\n";
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) {
      if (x == 5 || x == 8 || (x == 9 && y != 2)) continue;
      const int t = x == 2 && y == 4 ? 1 : ((x * 3 + y * 5) % 8) * 45 - 135;
      text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(t) + "\n";
    }
  }
  return text;
}
constexpr const char* kSources = "x,y\n0,0\n4,4\n6,1\n9,2\n7,3\n";
constexpr const char* kTargets = "x,y\n3,1\n0,4\n4,0\n2,2\n6,4\n7,3\n9,2\n";
constexpr std::size_t kSourceCount = 5;
constexpr std::size_t kNearest = 3;

using Row = testing::ResultsRow;
using testing::resultsRowsOf;

// The frames of a .csv.zst file, the header's first.
std::vector<std::string> framesOf(const std::string& bytes) {
  std::vector<std::string> frames;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t size = ZSTD_findFrameCompressedSize(bytes.data() + at, bytes.size() - at);
    EXPECT_FALSE(ZSTD_isError(size));
    if (ZSTD_isError(size)) break;
    frames.push_back(bytes.substr(at, size));
    at += size;
  }
  return frames;
}

std::string decompressed(const std::string& bytes) {
  std::string text;
  for (const std::string& frame : framesOf(bytes)) {
    std::string out(ZSTD_getFrameContentSize(frame.data(), frame.size()), '\0');
    const std::size_t size = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
    EXPECT_FALSE(ZSTD_isError(size));
    text += out.substr(0, ZSTD_isError(size) ? 0 : size);
  }
  return text;
}

// The blocks of a text answer, one per source in `sources` (their point
// columns) in order: the rows of each follow each other, none if it has none.
std::vector<std::string> csvBlocks(const std::string& csv, const std::vector<std::string>& sources) {
  std::vector<std::string> blocks(sources.size());
  std::size_t i = 0;
  for (const Row& r : resultsRowsOf(csv)) {
    while (i < sources.size() && r.from != sources[i]) ++i;
    if (i < sources.size()) blocks[i] += r.line + "\n";
  }
  EXPECT_LT(i, sources.size()) << "rows of no source";
  return blocks;
}

struct Form {
  const char* name;
  AnswerFormat format = AnswerFormat::kCsv;
  int digits = 6;
  bool mapCoordinates = false;
  SweepOrigin sweeps = SweepOrigin::kAuto;
  std::optional<double> maxCost = std::nullopt;
  std::size_t shards = 1;                             // above 1: run as shards, then merged
  std::optional<std::size_t> resumed = std::nullopt;  // resumed after an interruption that kept this many blocks
};

const char* ending(AnswerFormat format) {
  switch (format) {
    case AnswerFormat::kCsv:
      return ".csv";
    case AnswerFormat::kCsvZst:
      return ".csv.zst";
    case AnswerFormat::kNpy:
      return ".npy";
  }
  return "";
}

class UnreachedSources : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFile(points_, pocketsText());
    testing::writeFile(dir_.file("sources.csv"), kSources);
    testing::writeFile(dir_.file("targets.csv"), kTargets);
  }

  JobSettings settings(const std::string& output, const Form& form) const {
    JobSettings s;
    s.pointsPath = points_;
    s.sourcesPath = dir_.file("sources.csv");
    s.targetsPath = dir_.file("targets.csv");
    s.outputPath = dir_.file(output + ending(form.format));
    s.format = form.format;
    s.precision = Precision{form.digits};
    s.mapCoordinates = form.mapCoordinates;
    s.sweeps = form.sweeps;
    s.maxCost = form.maxCost;
    s.nearest = kNearest;
    s.threads = 2;
    return s;
  }

  JobOutcome run(const JobSettings& s, std::string* notes = nullptr) {
    std::ostringstream out;
    std::ostringstream noted;
    const JobOutcome outcome = runJob(s, out, noted);
    if (notes != nullptr) *notes = noted.str();
    return outcome;
  }

  // The all-pairs CSV of the same question at `digits`, in the form's coordinates.
  std::string allPairs(const Form& form, int digits) {
    JobSettings s = settings(std::string("all-") + std::to_string(digits), Form{.name = "all", .digits = digits});
    s.mapCoordinates = form.mapCoordinates;
    s.nearest = 0;
    run(s);
    return testing::readFile(s.outputPath);
  }

  // What the nearest rows must be: for each source, its K cheapest answered
  // pairs with other targets in the all-pairs CSV, by the full-precision
  // costs (ties in target order), at the form's precision; the row
  // "x,y,,,-1," where there is none.
  std::string expectedRows(const Form& form) {
    const std::vector<Row> exact = resultsRowsOf(allPairs(form, kShortestDigits));
    const std::vector<Row> shown = resultsRowsOf(allPairs(form, form.digits));
    std::string expected(kResultsHeader);
    for (std::size_t first = 0; first < exact.size();) {
      std::size_t end = first;
      std::vector<std::size_t> reached;
      for (; end < exact.size() && exact[end].from == exact[first].from; ++end) {
        const double cost = std::stod(exact[end].cost);
        if (exact[end].to != exact[first].from && cost >= 0 && (!form.maxCost || cost <= *form.maxCost)) {
          reached.push_back(end);
        }
      }
      std::stable_sort(reached.begin(), reached.end(), [&](std::size_t a, std::size_t b) {
        return std::stod(exact[a].cost) < std::stod(exact[b].cost);
      });
      reached.resize(std::min(reached.size(), kNearest));
      for (const std::size_t k : reached) expected += shown[k].line + "\n";
      if (reached.empty()) expected += shown[first].from + ",,,-1,\n";
      first = end;
    }
    return expected;
  }

  // Leaves what a run of `s` stopped after its first `kept` blocks leaves:
  // a partial file holding them and a run state vouching for them.
  void leaveInterrupted(const JobSettings& s, const std::string& header, const std::vector<std::string>& blocks,
                        std::size_t kept) {
    const std::atomic<bool> stopAtOnce{true};
    JobSettings stopped = s;
    stopped.stop = &stopAtOnce;
    ASSERT_TRUE(run(stopped).stopped);
    std::string state = testing::readFile(resumeStatePathFor(s.outputPath));
    const std::uint64_t seed = ContentHash::of(state.substr(0, state.find("check ")));
    std::string partial = header;
    for (std::size_t i = 0; i < kept; ++i) {
      char hash[17];
      const std::uint64_t value = ContentHash::of(blocks[i], seed);
      state += "block " + std::to_string(i) + " " + std::to_string(blocks[i].size()) + " " +
               std::string(hash, std::to_chars(hash, hash + sizeof hash, value, 16).ptr) + "\n";
      partial += blocks[i];
    }
    testing::writeFile(resumeStatePathFor(s.outputPath), state);
    testing::writeFile(partialPathFor(s.outputPath), partial);
  }

  // The form's answer, as CSV text, and the notes of its runs.
  std::string answer(const Form& form, std::string& notes) {
    if (form.shards > 1) {
      std::vector<std::string> parts;
      for (std::size_t k = 1; k <= form.shards; ++k) {
        JobSettings s = settings("part-" + std::to_string(k), form);
        s.shard = Shard{k, form.shards};
        std::string noted;
        run(s, &noted);
        notes += noted;
        parts.push_back(s.outputPath);
      }
      const std::string merged = dir_.file(std::string("merged") + ending(form.format));
      mergeShards(parts, merged);
      return textOf(form, testing::readFile(merged));
    }
    const JobSettings s = settings("answer", form);
    run(s, &notes);
    const std::string whole = testing::readFile(s.outputPath);
    if (!form.resumed) return textOf(form, whole);
    notes.clear();
    EXPECT_EQ(resumedAfter(s, form, *form.resumed, notes), whole) << form.name;
    return textOf(form, whole);
  }

  // The file a run of `s` writes when resumed after an interruption that
  // kept its first `kept` blocks, with the resumed run's notes.
  std::string resumedAfter(const JobSettings& s, const Form& form, std::size_t kept, std::string& notes) {
    const std::string whole = testing::readFile(s.outputPath);
    std::string header(kResultsHeader);
    std::vector<std::string> blocks;
    if (form.format == AnswerFormat::kCsvZst) {
      blocks = framesOf(whole);
      header = blocks.front();
      blocks.erase(blocks.begin());
    } else if (form.format == AnswerFormat::kNpy) {
      header = whole.substr(0, 10 + static_cast<unsigned char>(whole[8]) + 256u * static_cast<unsigned char>(whole[9]));
      const std::size_t length = (whole.size() - header.size()) / kSourceCount;
      for (std::size_t i = 0; i < kSourceCount; ++i) blocks.push_back(whole.substr(header.size() + i * length, length));
    } else {
      std::vector<std::string> sources;
      for (const Row& r : resultsRowsOf(allPairs(form, 6))) {
        if (sources.empty() || sources.back() != r.from) sources.push_back(r.from);
      }
      blocks = csvBlocks(whole, sources);
    }
    EXPECT_EQ(blocks.size(), kSourceCount);
    leaveInterrupted(s, header, blocks, kept);
    JobSettings resumed = s;
    resumed.resume = true;
    const JobOutcome outcome = run(resumed, &notes);
    EXPECT_EQ(outcome.sourcesKept, kept) << form.name;
    return testing::readFile(s.outputPath);
  }

  static std::string textOf(const Form& form, const std::string& bytes) {
    return form.format == AnswerFormat::kCsvZst ? decompressed(bytes) : bytes;
  }

  testing::TempDir dir_;
  const std::string points_ = dir_.file("pockets.csv");
};

TEST_F(UnreachedSources, EveryFormKeepsTheReachedRowsAndOneRowForASourceThatReachesNone) {
  const std::string oneNote = "quorvane: note: 1 of 5 sources reaches no target\n";
  const std::string cutNote = "quorvane: note: 2 of 5 sources reach no target within the cost 5\n";
  const std::string shardNotes =
      "quorvane: note: 1 of 3 sources of shard 2/2 reaches no target\n";  // (9,2) is the second shard's
  const std::string thirdShardNote = "quorvane: note: 1 of 2 sources of shard 3/3 reaches no target\n";
  struct Case {
    Form form;
    std::string notes;
  };
  const Case cases[] = {
      {{.name = "text"}, oneNote},
      {{.name = "full precision", .digits = kShortestDigits}, oneNote},
      {{.name = "map coordinates", .digits = kShortestDigits, .mapCoordinates = true}, oneNote},
      {{.name = "compressed", .format = AnswerFormat::kCsvZst, .digits = kShortestDigits}, oneNote},
      {{.name = "swept from the sources", .sweeps = SweepOrigin::kSources}, oneNote},
      {{.name = "swept from the targets", .sweeps = SweepOrigin::kTargets}, oneNote},
      {{.name = "within a cut-off", .digits = kShortestDigits, .maxCost = 5.0}, cutNote},
      {{.name = "cut off, from the targets", .sweeps = SweepOrigin::kTargets, .maxCost = 5.0}, cutNote},
      {{.name = "shards merged", .shards = 2}, shardNotes},
      {{.name = "compressed shards merged", .format = AnswerFormat::kCsvZst, .shards = 3}, thirdShardNote},
      {{.name = "resumed past the unreached source", .digits = kShortestDigits, .resumed = 4}, oneNote},
      {{.name = "compressed, resumed past it", .format = AnswerFormat::kCsvZst, .mapCoordinates = true, .resumed = 4},
       oneNote},
      {{.name = "resumed before it", .resumed = 2}, oneNote},
      {{.name = "from the targets, resumed past it", .sweeps = SweepOrigin::kTargets, .resumed = 4}, oneNote},
      {{.name = "from the targets, resumed before it", .sweeps = SweepOrigin::kTargets, .resumed = 1}, oneNote},
  };
  for (const Case& c : cases) {
    std::string notes;
    const std::string got = answer(c.form, notes);
    EXPECT_EQ(got, expectedRows(c.form)) << c.form.name;
    EXPECT_EQ(notes, c.notes) << c.form.name;
  }
}

// The note in every form of the whole answer, and the same note when a
// resumed run kept the blocks: counted from their bytes then, not from costs.
TEST_F(UnreachedSources, EveryFormNotesTheSourcesThatReachNoTargetResumedOrNot) {
  struct Case {
    Form form;
    std::size_t nearest;
    std::string notes;
  };
  const std::string one = "quorvane: note: 1 of 5 sources reaches no target\n";
  const std::string cut = "quorvane: note: 2 of 5 sources reach no target within the cost 5\n";
  const Case cases[] = {
      {{.name = "every pair"}, 0, one},
      {{.name = "every pair, map coordinates", .mapCoordinates = true}, 0, one},
      {{.name = "within a cut-off", .maxCost = 5.0}, 0, cut},
      {{.name = "within a fractional cut-off", .maxCost = 4.2},
       0,
       "quorvane: note: 3 of 5 sources reach no target within the cost 4.2\n"},
      {{.name = "compressed, cut off", .format = AnswerFormat::kCsvZst, .maxCost = 5.0}, 0, cut},
      {{.name = "matrix", .format = AnswerFormat::kNpy}, 0, one},
      {{.name = "matrix, cut off", .format = AnswerFormat::kNpy, .maxCost = 5.0}, 0, cut},
      {{.name = "nearest as a matrix", .format = AnswerFormat::kNpy}, kNearest, one},
      {{.name = "nearest text", .format = AnswerFormat::kCsv}, 1, one},
  };
  for (const Case& c : cases) {
    JobSettings s = settings("every", c.form);
    s.nearest = c.nearest;
    std::string notes;
    run(s, &notes);
    EXPECT_EQ(notes, c.notes) << c.form.name;
    const std::string whole = testing::readFile(s.outputPath);
    for (const std::size_t kept : {std::size_t{4}, kSourceCount}) {
      std::string resumedNotes;
      EXPECT_EQ(resumedAfter(s, c.form, kept, resumedNotes), whole) << c.form.name;
      EXPECT_EQ(resumedNotes, c.notes) << c.form.name << ", " << kept << " blocks kept";
    }
  }
}

// A shard of a shared matrix resumed after its rows were all written keeps
// them, and counts the unreached source among them from their bytes.
TEST_F(UnreachedSources, AShardOfASharedMatrixCountsTheRowsItKeeps) {
  for (const std::size_t nearest : {std::size_t{0}, kNearest}) {
    const Form form{.name = "matrix", .format = AnswerFormat::kNpy};
    JobSettings whole = settings("whole-" + std::to_string(nearest), form);
    whole.nearest = nearest;
    run(whole);
    JobSettings second = settings("shared-" + std::to_string(nearest), form);
    second.nearest = nearest;
    second.shard = Shard{2, 2};
    const std::string note = "quorvane: note: 1 of 3 sources of shard 2/2 reaches no target\n";
    std::string notes;
    run(second, &notes);
    EXPECT_EQ(notes, note) << "nearest " << nearest;
    second.resume = true;
    const JobOutcome again = run(second, &notes);
    EXPECT_TRUE(again.resumed) << "nearest " << nearest;
    EXPECT_EQ(notes, note) << "nearest " << nearest << ", resumed";
    JobSettings first = second;
    first.shard = Shard{1, 2};
    first.resume = false;
    run(first, &notes);
    EXPECT_EQ(notes, "") << "nearest " << nearest;
    EXPECT_EQ(testing::readFile(first.outputPath), testing::readFile(whole.outputPath)) << "nearest " << nearest;
  }
}

}  // namespace
}  // namespace quorvane
