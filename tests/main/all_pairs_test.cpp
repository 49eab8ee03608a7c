// The all-pairs driver with its sources in batches: the same files, byte for
// byte, as one source at a time, whatever the format, question and thread
// count; a stopped batched run keeps whole blocks in order and continues from
// any of them.
#include "main/all_pairs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "results/answer_blocks.hpp"
#include "search/batch_costs.hpp"
#include "search/cost_engine.hpp"
#include "support/random_points.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

// A mine in miniature: solid rock with drifts one to three cells wide, the
// flow running along each, the later drift setting the flow where two cross,
// and one stretch whose flow runs against its drift.
std::string driftNetworkText(std::uint32_t seed, int columns = 36, int rows = 28) {
  std::mt19937 random(seed);
  std::vector<int> angle(static_cast<std::size_t>(columns * rows), 1);  // 1: rock
  const auto carve = [&](int x, int y, int dx, int dy, int length, int width, int flow) {
    for (int k = 0; k <= length; ++k) {
      for (int w = 0; w < width; ++w) {
        // The width goes across the run: a drift along x widens upwards in y, and one that moves
        // in y, the diagonal included, widens in x. With dx 1, dy 0 and width 3 from (0,13), step
        // k covers (k,13), (k,14) and (k,15).
        const int cx = x + k * dx + (dy == 0 ? 0 : w);
        const int cy = y + k * dy + (dy == 0 ? w : 0);
        // Cells past the edge are dropped, because cy * columns + cx with cx out of range would
        // land in a neighbouring row. A carved cell overwrites what was there, which is why the
        // order of the calls below matters.
        if (cx >= 0 && cx < columns && cy >= 0 && cy < rows) angle[static_cast<std::size_t>(cy * columns + cx)] = flow;
      }
    }
  };
  // The draws come from one generator in a fixed order, so a seed gives the same grid on each run
  // with the same standard library. Adding or moving a draw changes the grids that follow from it.
  std::uniform_int_distribution<int> wide(1, 3);
  // On the default 36 by 28 cells the drifts along x start at y 3, 13 and 23, and those along y at
  // x 5, 17 and 29. The second loop runs later, so crossings take flow 90.
  for (int y = 3; y < rows; y += 10) carve(0, y, 1, 0, columns - 1, wide(random), 0);
  for (int x = 5; x < columns; x += 12) carve(x, 0, 0, 1, rows - 1, wide(random), 90);
  carve(2, 2, 1, 1, 22, 1, 45);
  std::uniform_int_distribution<int> along(2, columns - 12);
  // Row 13 is the first row of a drift along x in both grid sizes used here, so this turns nine of
  // its cells (k from 0 to 8) to 180. It must come after the loops, or they would overwrite it.
  carve(along(random), 13, 1, 0, 8, 1, 180);  // against the main drift's flow
  std::string text = "x,y,t\n";
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const int flow = angle[static_cast<std::size_t>(y * columns + x)];
      // Rock is left out of the text rather than listed with 1, so the reader has to fill those
      // cells in as blocked.
      if (flow != 1) text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(flow) + "\n";
    }
  }
  return text;
}

// Every `step`-th open point of a points text, from `offset`, as an x,y list.
std::string everyNthPoint(const std::string& points, std::size_t offset, std::size_t step) {
  std::string list = "x,y\n";
  std::istringstream lines(points);
  std::string line;
  std::getline(lines, line);
  for (std::size_t k = 0; std::getline(lines, line); ++k) {
    const std::size_t comma = line.rfind(',');
    // k numbers the data rows from 0, rock rows included, so offset 1 and step 2 look at rows 1,
    // 3, 5 and skip the blocked ones among them. The offset must be below the step, or no row
    // matches.
    if (line.substr(comma + 1) == "1" || k % step != offset) continue;
    list += line.substr(0, comma) + "\n";
  }
  return list;
}

// Two parallel lists: names[i] labels texts[i] in failure messages, so the two must grow together.
struct Grids {
  std::vector<std::string> names;
  std::vector<std::string> texts;
};

Grids testGrids() {
  Grids grids;
  for (const std::uint32_t seed : {7u, 8u}) {
    grids.names.push_back("drift network " + std::to_string(seed));
    grids.texts.push_back(driftNetworkText(seed));
  }
  for (const std::uint32_t seed : {21u, 22u, 23u}) {
    testing::RandomPointsOptions options = testing::variedOptions(seed);
    // Sizes are set by hand over the varied options so that they differ by seed: 21 gives 13 by
    // 10, 22 gives 14 by 11 and 23 gives 15 by 12.
    options.width = 13 + static_cast<int>(seed % 3);
    options.height = 9 + static_cast<int>(seed % 4);
    grids.names.push_back("random grid " + std::to_string(seed));
    grids.texts.push_back(testing::randomPointsText(seed, options));
  }
  return grids;
}

TEST(SourceBatches, WriteTheFilesOfOneSourceAtATime) {
  testing::TempDir dir;
  struct Case {
    std::string what;
    std::string output;
    std::vector<std::string> options;
    bool wholeRows;  // the batch sweep can answer it
  };
  const Grids grids = testGrids();
  for (std::size_t g = 0; g < grids.texts.size(); ++g) {
    const std::string& text = grids.texts[g];
    const std::string points = dir.file("points.csv");
    testing::writeFile(points, text);
    const std::string sources = dir.file("sources.csv");
    const std::string targets = dir.file("targets.csv");
    // Sources come from rows 1, 3, 5 and targets from rows 0, 3, 6, so the lists differ in length
    // and still share points, such as row 3 when it is open. Pairs from a point to itself are thus
    // among the answers.
    testing::writeFile(sources, everyNthPoint(text, 1, 2));
    testing::writeFile(targets, everyNthPoint(text, 0, 3));
    const std::vector<Case> cases = {
        {"csv", "a.csv", {}, true},
        {"csv, full precision, map coordinates", "a.csv", {"--precision", "full", "--coords", "map"}, true},
        {"csv.zst", "a.csv.zst", {}, true},
        {"float64 npy", "a.npy", {}, true},
        {"float32 npy", "a.npy", {"--dtype", "float32"}, true},
        {"sources listed", "a.csv", {"--sources", sources}, true},
        {"targets listed", "a.npy", {"--targets", targets}, true},
        {"both listed", "a.csv", {"--sources", sources, "--targets", targets, "--precision", "full"}, true},
        {"cut-off, csv", "a.csv", {"--max-cost", "2500"}, false},
        {"cut-off, npy", "a.npy", {"--max-cost", "2500"}, false},
        {"nearest, csv", "a.csv", {"--nearest", "3"}, false},
        {"nearest, float32 npy", "a.npy", {"--nearest", "4", "--dtype", "float32"}, false},
    };
    for (const Case& c : cases) {
      // Runs the command line once and returns the bytes of its file. The status is checked with
      // EXPECT because ASSERT returns without a value, which a lambda that returns a string cannot
      // do.
      const auto run = [&](const std::string& batching, const std::string& threads, const std::string& name) {
        std::vector<std::string> args = {points, "-q", "-o", dir.file(name), "--batching", batching, "-j", threads};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const testing::CliOutcome outcome = testing::runQuorvane(args);
        EXPECT_EQ(outcome.status, 0) << grids.names[g] << ", " << c.what << ", " << batching << ": " << outcome.err;
        return testing::readFile(dir.file(name));
      };
      // The way is put in front of the name so that the ending survives: the plain csv and npy
      // cases pass no options at all and differ just in that ending. Separate names also keep one
      // run from reading another's file.
      const std::string one = run("none", "1", "none-" + c.output);
      // Two empty files would be equal too, so the reference must hold some content before
      // anything is compared with it.
      ASSERT_GT(one.size(), 100u) << grids.names[g] << ", " << c.what;
      std::vector<std::pair<std::string, std::string>> ways = {{"auto", "1"}, {"measured", "1"}, {"measured", "3"}};
      // Forcing the batch sweep on a cut-off or nearest question is refused, as the next test
      // checks, so it joins the list for whole rows alone.
      if (c.wholeRows) {
        ways.emplace_back("batch-sweep", "1");
        ways.emplace_back("batch-sweep", "2");
      }
      for (const auto& [batching, threads] : ways) {
        EXPECT_EQ(run(batching, threads, batching + threads + "-" + c.output), one)
            << grids.names[g] << ", " << c.what << ", --batching " << batching << " -j " << threads;
      }
    }
  }
}

TEST(SourceBatches, AForcedWayTheQuestionCannotTakeIsRefused) {
  testing::TempDir dir;
  const std::string points = dir.file("points.csv");
  testing::writeFile(points, driftNetworkText(1));
  const std::vector<std::vector<std::string>> refused = {
      {"--batching", "batch-sweep", "--max-cost", "100"},
      {"--batching", "batch-sweep", "--nearest", "2"},
      {"--batching", "measured", "--engine", "reference"},
      {"--batching", "batch-sweep", "--engine", "reference"},
      {"--batching", "sometimes"},
  };
  for (const std::vector<std::string>& options : refused) {
    std::vector<std::string> args = {points, "-q", "-o", dir.file("r.csv")};
    args.insert(args.end(), options.begin(), options.end());
    const testing::CliOutcome outcome = testing::runQuorvane(args);
    // options[1] is the value given to --batching, which labels the failure. The refusal must be a
    // single line that names the option, and must come without leaving an output file; the cases
    // share r.csv, so a file left by one would fail the later ones too.
    EXPECT_NE(outcome.status, 0) << options[1];
    EXPECT_EQ(testing::lineCount(outcome.err), 1u) << outcome.err;
    EXPECT_NE(outcome.err.find("--batching"), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("r.csv")));
  }
}

TEST(SourceBatches, AutoTakesBatchesForWholeRowsOfTheFastEngineOnly) {
  const PointsFile file = parsePointsText(driftNetworkText(3), "d.csv");
  const DenseGrid grid(file);
  const CostModel whole(grid, Engine::kFast);
  EXPECT_TRUE(sourcesInBatches(whole, SourceBatching::kAuto));
  EXPECT_FALSE(sourcesInBatches(whole, SourceBatching::kNone));
  CostQuestion cut = CostQuestion::allPairs(grid);
  cut.maxCost = 100.0;
  EXPECT_FALSE(sourcesInBatches(CostModel(grid, Engine::kFast, cut, StepPrices()), SourceBatching::kAuto));
  // The same cut-off question that kAuto declines is taken in batches under kMeasured, so a change
  // to the automatic choice must not narrow what can be forced.
  EXPECT_TRUE(sourcesInBatches(CostModel(grid, Engine::kFast, cut, StepPrices()), SourceBatching::kMeasured));
  CostQuestion nearest = CostQuestion::allPairs(grid);
  nearest.nearest = 2;
  EXPECT_FALSE(sourcesInBatches(CostModel(grid, Engine::kFast, nearest, StepPrices()), SourceBatching::kAuto));
  EXPECT_FALSE(sourcesInBatches(CostModel(grid, Engine::kReference), SourceBatching::kAuto));
}

// Blocks as written, and a stop request once `stopAfter` of them are.
class RecordingSink : public BlockSink {
 public:
  // With stopAfter 0 the sink never asks for a stop, since the count is at least 1 when it is
  // compared. The drives that should run to the end rely on this.
  explicit RecordingSink(std::size_t stopAfter) : stopAfter_(stopAfter) {}
  void writeBlock(std::string_view rows) override {
    blocks.emplace_back(rows);
    // The flag is a request, not a barrier: blocks that arrive after it are still recorded, so a
    // caller may find more than stopAfter of them.
    if (blocks.size() == stopAfter_) stop.store(true);
  }
  std::vector<std::string> blocks;
  std::atomic<bool> stop{false};

 private:
  std::size_t stopAfter_;
};

// Every source a block; progress from the first pair not yet written.
struct Driven {
  AllPairsOutcome outcome;
  std::vector<std::string> blocks;
  std::string progress;
};

// Runs the driver once from source `kept` and gathers what it returned, wrote and printed. The
// sink and the stream are local, so the blocks and the text are copied out before they go.
Driven drive(const CostModel& model, const AnswerText& answer, SourceBatching batching, unsigned threads,
             std::size_t kept, std::size_t stopAfter) {
  RecordingSink sink(stopAfter);
  std::ostringstream shown;
  ProgressPrinter printer(shown, ProgressPrinter::Style::kLines);
  // The total is the full number of pairs even when `kept` is above 0. The cast comes before the
  // multiplication so that the product is formed in 64 bits.
  ProgressTracker progress(static_cast<std::uint64_t>(answer.plan().sources.size()) * answer.plan().targets.size(),
                           printer);
  const AllPairsOptions options{threads, kept, &sink.stop, batching};
  const AllPairsOutcome outcome = runAllPairs(model, answer, sink, progress, options);
  return Driven{outcome, sink.blocks, shown.str()};
}

TEST(SourceBatches, AStoppedBatchedRunKeepsWholeBlocksInOrderAndContinuesFromAnyOfThem) {
  // More sources than one regrouped chunk holds.
  const PointsFile file = parsePointsText(driftNetworkText(5, 64, 36), "d.csv");
  const DenseGrid grid(file);
  const CostModel model(grid, Engine::kFast);
  AnswerPlan plan;
  // Each open point is both a source and a target, given by its index, so the model's whole rows
  // are asked for and the batch sweep can be forced.
  for (std::size_t i = 0; i < grid.openPoints().size(); ++i) plan.sources.push_back(i);
  plan.targets = plan.sources;
  const AnswerText answer(grid, plan);
  const std::size_t sources = plan.sources.size();
  // Ties the grid's size to the batch size: if kBatch grows, this fails first and asks for a
  // larger grid, rather than letting the test pass on too few batches.
  ASSERT_GT(sources, 20 * BatchCosts::kBatch);

  // The reference for all that follows: one source at a time, one thread, nothing kept, no stop.
  // Each source gives one block, so a block's position is its source's position in the plan.
  const Driven one = drive(model, answer, SourceBatching::kNone, 1, 0, 0);
  ASSERT_EQ(one.blocks.size(), sources);
  ASSERT_NE(one.progress.find("Percent Complete 100%"), std::string::npos) << one.progress;
  for (const SourceBatching batching : {SourceBatching::kMeasured, SourceBatching::kBatchSweep}) {
    for (const unsigned threads : {1u, 3u}) {
      const std::string what =
          "batching " + std::to_string(static_cast<int>(batching)) + ", threads " + std::to_string(threads);
      // Stopped part way through a batch: the blocks written are the first
      // ones, whole and in order, and the outcome says where to continue.
      const Driven stopped = drive(model, answer, batching, threads, 0, 45);
      EXPECT_TRUE(stopped.outcome.stopped) << what;
      // Nothing was kept, so the next source equals the number of blocks written; were it larger,
      // a continued run would leave a gap, and were it smaller, it would repeat blocks.
      ASSERT_EQ(stopped.outcome.nextSource, stopped.blocks.size()) << what;
      // The stop takes effect at or after block 45, so the count has a range rather than one
      // value. The upper bound proves the run did end early.
      ASSERT_GE(stopped.blocks.size(), 45u) << what;
      ASSERT_LT(stopped.blocks.size(), sources) << what;
      for (std::size_t i = 0; i < stopped.blocks.size(); ++i) EXPECT_EQ(stopped.blocks[i], one.blocks[i]) << what;

      // Continued from a block that is no batch's first: the rest, in order,
      // with the progress lines of one source at a time from there.
      for (const std::size_t kept : {stopped.outcome.nextSource, std::size_t{37}, sources - 1}) {
        // Progress depends on where a run starts, so the lines are compared with an unbatched run
        // from the same `kept`, not with the full reference run.
        const Driven expected = drive(model, answer, SourceBatching::kNone, 1, kept, 0);
        const Driven rest = drive(model, answer, batching, threads, kept, 0);
        EXPECT_FALSE(rest.outcome.stopped) << what;
        EXPECT_EQ(rest.outcome.nextSource, sources) << what;
        ASSERT_EQ(rest.blocks.size(), sources - kept) << what << ", kept " << kept;
        for (std::size_t i = 0; i < rest.blocks.size(); ++i) {
          EXPECT_EQ(rest.blocks[i], one.blocks[kept + i]) << what << ", kept " << kept << ", block " << i;
        }
        EXPECT_EQ(rest.progress, expected.progress) << what << ", kept " << kept;
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
