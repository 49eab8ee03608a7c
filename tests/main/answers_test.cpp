// Smaller questions and compact answers, each checked against the all-pairs
// CSV it must agree with: listed sources and targets, a cost cut-off, the
// nearest targets, .csv.zst and .npy; shards and resumes of each.
#include <gtest/gtest.h>
#include <zstd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "main/run_job.hpp"
#include "results/results_file.hpp"
#include "run/resume.hpp"
#include "support/random_points.hpp"
#include "support/results_rows.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using Row = testing::ResultsRow;
using testing::resultsRowsOf;

std::string decompressed(const std::string& frames) {
  std::string text(ZSTD_getFrameContentSize(frames.data(), frames.size()) == ZSTD_CONTENTSIZE_ERROR ? 0 : 0, '\0');
  // The context is a C object, so the pointer carries its freeing function and releases it on each
  // way out.
  std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  std::vector<char> out(1 << 16);
  ZSTD_inBuffer input{frames.data(), frames.size(), 0};
  while (input.pos < input.size) {
    // The same 65536-byte buffer is offered afresh on each pass, and just the output.pos bytes
    // written are appended. Decoding as a stream also carries on from one frame into the next, so
    // text split over several frames comes back joined.
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    const std::size_t status = ZSTD_decompressStream(context.get(), &output, &input);
    EXPECT_FALSE(ZSTD_isError(status));
    // A failed call may leave input.pos where it was, and the loop would then never end.
    if (ZSTD_isError(status)) break;
    text.append(out.data(), output.pos);
  }
  return text;
}

class Answers : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  // Computes every pair once as plain CSV, which the tests use as the truth: whole_ keeps the rows
  // in file order, cost_ finds one by its endpoints, and open_ lists the open points in grid
  // order.
  void SetUp() override {
    testing::RandomPointsOptions options = testing::variedOptions(GetParam());
    options.width += 4;
    options.height += 3;
    testing::writeFile(points_, testing::randomPointsText(GetParam(), options));
    JobSettings all = settings("all.csv");
    all.precision = Precision{kShortestDigits};
    run(all);
    whole_ = resultsRowsOf(testing::readFile(all.outputPath));
    for (const Row& r : whole_) cost_[{r.from, r.to}] = r;
    const DenseGrid grid(readPointsFile(points_));
    // Written as "x,y" to match the from and to texts of a row, so that an entry of open_ can be
    // looked up in cost_ directly.
    for (const Point p : grid.openPoints()) open_.push_back(std::to_string(p.x) + "," + std::to_string(p.y));
  }

  JobSettings settings(const std::string& output) const {
    JobSettings s;
    s.pointsPath = points_;
    s.outputPath = dir_.file(output);
    s.precision = Precision{kShortestDigits};
    s.threads = 2;
    return s;
  }

  JobOutcome run(const JobSettings& s) {
    std::ostringstream out;
    return runJob(s, out, notes_);
  }

  // A list file of every k-th open point from `first`, backwards when asked.
  std::vector<std::string> listEvery(const std::string& name, std::size_t first, std::size_t k, bool backwards) {
    // The returned list has the order of the file, so callers can build expected rows from it.
    // Listing backwards shows that answers follow the list and not the grid's order.
    std::vector<std::string> listed;
    for (std::size_t i = first; i < open_.size(); i += k) listed.push_back(open_[i]);
    if (backwards) std::reverse(listed.begin(), listed.end());
    std::string text = "x,y\n";
    for (const std::string& p : listed) text += p + ",45\n";
    testing::writeFile(dir_.file(name), text);
    return listed;
  }

  testing::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it: members are built in order of
  // declaration.
  const std::string points_ = dir_.file("points.csv");
  std::ostringstream notes_;
  std::vector<Row> whole_;
  std::map<std::pair<std::string, std::string>, Row> cost_;
  std::vector<std::string> open_;
};

double costValue(const Row& r) { return std::stod(r.cost); }

TEST_P(Answers, ListedSourcesAndTargetsCutOffAndNearestAreTheMatchingRows) {
  const std::vector<std::string> sources = listEvery("sources.csv", 0, 2, false);
  const std::vector<std::string> targets = listEvery("targets.csv", 1, 3, true);
  std::vector<double> costs;
  for (const Row& r : whole_) {
    // Unreachable pairs cost -1 and zero costs say nothing about a cut-off, so both stay out of
    // the choice.
    if (costValue(r) > 0) costs.push_back(costValue(r));
  }
  std::sort(costs.begin(), costs.end());
  // A cost a third of the way up, such as the 11th smallest of 30. Being a real cost, it also
  // tests that a pair exactly at the cut-off is kept.
  const double cut = costs.empty() ? 1.0 : costs[costs.size() / 3];
  for (const std::size_t nearest : {std::size_t{0}, std::size_t{3}}) {
    JobSettings s = settings("part.csv");
    s.sourcesPath = dir_.file("sources.csv");
    s.targetsPath = dir_.file("targets.csv");
    s.maxCost = cut;
    s.nearest = nearest;
    run(s);
    std::vector<Row> expected;
    for (const std::string& from : sources) {
      std::vector<Row> block;
      for (const std::string& to : targets) {
        const Row& r = cost_.at({from, to});
        const double c = costValue(r);
        // The test on 0 drops unreachable pairs. A source listed as its own target stays in a
        // plain cut-off answer but does not count among its nearest.
        if (c >= 0 && c <= cut && !(nearest > 0 && from == to)) block.push_back(r);
      }
      if (nearest > 0) {
        // Stable, so targets of equal cost keep the order of the target list, which here runs
        // backwards.
        std::stable_sort(block.begin(), block.end(),
                         [](const Row& a, const Row& b) { return costValue(a) < costValue(b); });
        if (block.size() > nearest) block.resize(nearest);
        // A source that reaches none keeps one row with empty target columns.
        if (block.empty()) block.push_back(Row{from, ",", "-1", "", ""});
      }
      expected.insert(expected.end(), block.begin(), block.end());
    }
    const std::vector<Row> got = resultsRowsOf(testing::readFile(s.outputPath));
    ASSERT_EQ(got.size(), expected.size()) << "nearest " << nearest;
    for (std::size_t k = 0; k < got.size(); ++k) {
      // Compares endpoints, cost and distance; the row's last field takes no part.
      EXPECT_EQ(got[k].from + "," + got[k].to + "," + got[k].cost + "," + got[k].distance,
                expected[k].from + "," + expected[k].to + "," + expected[k].cost + "," + expected[k].distance)
          << "nearest " << nearest << " row " << k;
    }
  }
}

TEST_P(Answers, CompressedTextIsTheCsvAndTheMatrixHoldsItsCosts) {
  JobSettings zst = settings("all.csv.zst");
  zst.format = AnswerFormat::kCsvZst;
  run(zst);
  EXPECT_EQ(decompressed(testing::readFile(zst.outputPath)), testing::readFile(dir_.file("all.csv")));

  for (const bool float32 : {false, true}) {
    JobSettings npy = settings("all.npy");
    npy.format = AnswerFormat::kNpy;
    npy.float32 = float32;
    run(npy);
    const std::string bytes = testing::readFile(npy.outputPath);
    ASSERT_GE(bytes.size(), 64u);
    // A version 1 .npy file opens with 6 magic bytes, 2 for the version and 2 for the header's
    // length, low byte first. Length bytes of 118 and 0 give 10 + 118 = 128, a multiple of 64.
    const std::size_t headerLength =
        10 + static_cast<unsigned char>(bytes[8]) + 256u * static_cast<unsigned char>(bytes[9]);
    EXPECT_EQ(headerLength % 64, 0u);
    const std::size_t item = float32 ? 4 : 8;
    // One number for each CSV row, in the same order, so unreachable pairs must take up a place as
    // well.
    ASSERT_EQ(bytes.size() - headerLength, whole_.size() * item);
    for (std::size_t k = 0; k < whole_.size(); ++k) {
      double value = 0;
      if (float32) {
        float f = 0;
        // Copied out because the item's bytes in a string need not be aligned for a float.
        std::memcpy(&f, bytes.data() + headerLength + k * item, item);
        value = f;
      } else {
        std::memcpy(&value, bytes.data() + headerLength + k * item, item);
      }
      const double c = costValue(whole_[k]);
      // What the CSV writes as a negative cost is infinity in the matrix. For float32 the expected
      // cost is rounded to float first, so that equality can be exact.
      const double expected = c < 0 ? std::numeric_limits<double>::infinity() : float32 ? static_cast<float>(c) : c;
      ASSERT_EQ(value, expected) << "entry " << k;
    }
    EXPECT_EQ(testing::readFile(dir_.file("all.axes.csv")).substr(0, 15), "axis,index,x,y\n");
  }
}

// A partial file that its run state does not vouch for (bytes copied in
// after the run stopped) is never built on: --resume computes every block
// again and ends with the same file, in every format.
TEST_P(Answers, EveryFormatResumesOnlyOnVouchedBytes) {
  struct Form {
    const char* name;
    AnswerFormat format;
  };
  for (const Form form : {Form{"r.csv", AnswerFormat::kCsv}, Form{"r.csv.zst", AnswerFormat::kCsvZst},
                          Form{"r.npy", AnswerFormat::kNpy}}) {
    JobSettings s = settings(form.name);
    s.format = form.format;
    run(s);
    const std::string whole = testing::readFile(s.outputPath);
    for (const double share : {0.37, 0.81}) {
      // Raised before the run starts, so the run stops and leaves its state behind for the resume
      // to find.
      const std::atomic<bool> stopAtOnce{true};
      JobSettings stopped = s;
      stopped.stop = &stopAtOnce;
      ASSERT_TRUE(run(stopped).stopped);
      const auto cut = static_cast<std::size_t>(share * static_cast<double>(whole.size()));
      // The planted bytes are a true prefix of the right answer, 370 of 1000 for 0.37, and may end
      // inside a row. Their content looks right, so the state alone can give them away.
      testing::writeFile(partialPathFor(s.outputPath), whole.substr(0, cut));
      // Copied from s and not from stopped, whose raised flag would end this run too.
      JobSettings resumed = s;
      resumed.resume = true;
      const JobOutcome outcome = run(resumed);
      EXPECT_TRUE(outcome.resumed) << form.name;
      // The run counts as resumed even though it keeps no source, so the two results are checked
      // separately.
      EXPECT_EQ(outcome.sourcesKept, 0u) << form.name;
      EXPECT_EQ(testing::readFile(s.outputPath), whole) << form.name << " cut at " << cut;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RandomGrids, Answers, ::testing::Values(3u, 8u, 15u, 22u, 40u));

}  // namespace
}  // namespace quorvane
