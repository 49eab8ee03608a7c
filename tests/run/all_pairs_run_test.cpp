// The all-pairs driver with its sources in batches: the same files, byte for
// byte, as one source at a time, whatever the format, question and thread
// count; a stopped batched run keeps whole blocks in order and continues from
// any of them.
#include "run/all_pairs_run.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "results/answer_blocks.hpp"
#include "search/batch_costs.hpp"
#include "search/cost_engine.hpp"
#include "support/driven_run.hpp"
#include "support/random_points.hpp"
#include "support/refused_runs.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/test_grids.hpp"

namespace quorvane {
namespace {

using testing::driftNetworkText;
using testing::drive;
using testing::Driven;
using testing::everyNthPoint;
using testing::Grids;
using testing::testGrids;

// One file per case is written with batching off on one thread, and each other way of batching has
// to give the same bytes. Unlike sweeps from the targets, batches get no tolerance, not even at
// full precision or in a float64 matrix.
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
      // Each run gets its own output name, such as "measured3-a.npy", with the case's ending kept
      // last because that is what tells the formats apart. EXPECT is used since a lambda returning
      // a string can't hold an ASSERT.
      const auto run = [&](const std::string& batching, const std::string& threads, const std::string& name) {
        std::vector<std::string> args = {points, "-q", "-o", dir.file(name), "--batching", batching, "-j", threads};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const testing::CliOutcome outcome = testing::runQuorvane(args);
        EXPECT_EQ(outcome.status, 0) << grids.names[g] << ", " << c.what << ", " << batching << ": " << outcome.err;
        return testing::readFile(dir.file(name));
      };
      const std::string one = run("none", "1", "none-" + c.output);
      // A least size keeps two nearly empty files from passing as the same answer.
      ASSERT_GT(one.size(), 100u) << grids.names[g] << ", " << c.what;
      // These three ways can be asked of each question in the list, the cut-off and nearest ones
      // included.
      std::vector<std::pair<std::string, std::string>> ways = {{"auto", "1"}, {"measured", "1"}, {"measured", "3"}};
      // The forced batch sweep is refused for a cut-off or a nearest question, so adding it to
      // those cases would fail the run and not compare anything. Whole-row cases end up with five
      // ways, the others with three.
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

// The trial of batches against sweeps, its times stood in for (whatever the
// machine), decided each way on one worker and on several: each worker's
// trial counted as the times say, and the same file as one source at a
// time; without the stand-in, whatever the trial measures, the same file.
TEST(SourceBatches, TheTrialDecidesEachWayAndTheFileStaysTheSame) {
  testing::TempDir dir;
  testing::RandomPointsOptions options;
  options.width = 36;
  options.height = 36;
  options.blockedShare = 0.2;
  const std::string points = dir.file("points.csv");
  testing::writeFile(points, testing::randomPointsText(31, options));
  // The plan lines are read from the error text, which is why each run returns it along with the
  // file's bytes.
  const auto run = [&](const std::string& batching, const std::string& threads, const std::string& name) {
    const testing::CliOutcome outcome = testing::runQuorvane(
        {points, "-q", "-o", dir.file(name), "--batching", batching, "-j", threads, "--show-plan"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return std::make_pair(testing::readFile(dir.file(name)), outcome.err);
  };
  // The file written with batching off doesn't depend on any trial, so it can be the measure for
  // each outcome below.
  const std::string one = run("none", "1", "none.npy").first;
  ASSERT_GT(one.size(), 100u);
  struct Case {
    const char* fake;  // sweep,batch seconds per source; nullptr: measured
    const char* threads;
    const char* trials;  // the line --show-plan gives of them
  };
  // A batch time of half the sweep time wins, and so does 1e-5 against 2e-5, so the proportion
  // counts and not the size. At 0.95 against 1 the batches are slightly faster and the sweeps
  // still win: a small lead isn't enough. Each worker holds one trial, so three threads give three
  // wins on the same side.
  const std::vector<Case> cases = {
      {"1,0.5", "1", "won by batches=1 by sweeps=0"},     {"1,0.5", "3", "won by batches=3 by sweeps=0"},
      {"1,0.95", "1", "won by batches=0 by sweeps=1"},    {"1,0.95", "3", "won by batches=0 by sweeps=3"},
      {"2e-5,1e-5", "2", "won by batches=2 by sweeps=0"}, {nullptr, "3", nullptr},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.fake != nullptr ? c.fake : "measured") + " -j " + c.threads;
    // The measured case clears the variable, so that a value already set in the environment can't
    // stand in for its times.
    if (c.fake != nullptr) {
      ::setenv("QUORVANE_TEST_BATCH_TRIAL", c.fake, 1);
    } else {
      ::unsetenv("QUORVANE_TEST_BATCH_TRIAL");
    }
    // The variable has to be set before this call, which is where the trial happens, and it is
    // cleared right after so that no later run takes its times from it.
    const auto [file, err] = run("auto", c.threads, "auto.npy");
    ::unsetenv("QUORVANE_TEST_BATCH_TRIAL");
    // The plan says batched=yes in the rows the sweeps win as well: it tells that the sources are
    // grouped, while the trial chooses how a group is answered.
    EXPECT_NE(err.find("batched=yes workers=" + std::string(c.threads)), std::string::npos) << what << ": " << err;
    if (c.trials != nullptr) {
      // The newline at the end of the searched text closes the last count, so "by sweeps=1" can't
      // be found inside "by sweeps=10". The measured case has no line to look for, since its
      // winner depends on the machine.
      EXPECT_NE(err.find(std::string("quorvane: batch trials ") + c.trials + "\n"), std::string::npos)
          << what << ": " << err;
    }
    EXPECT_EQ(file, one) << what;
  }
}

// The batch sweep is refused with a cut-off, with nearest and with the reference engine. Measured
// batching appears here with the reference engine only, because with the fast engine it does take
// cut-off questions.
TEST(SourceBatches, AForcedWayTheQuestionCannotTakeIsRefused) {
  const std::vector<std::vector<std::string>> refused = {
      {"--batching", "batch-sweep", "--max-cost", "100"},
      {"--batching", "batch-sweep", "--nearest", "2"},
      {"--batching", "measured", "--engine", "reference"},
      {"--batching", "batch-sweep", "--engine", "reference"},
      {"--batching", "sometimes"},
  };
  testing::expectRunsRefused(refused, "--batching");
}

TEST(SourceBatches, AutoTakesBatchesForWholeRowsOfTheFastEngineOnly) {
  const PointsFile file = parsePointsText(driftNetworkText(3), "d.csv");
  const DenseGrid grid(file);
  const std::size_t sources = grid.openPoints().size();
  // Rounded up, so that a last batch that isn't full is counted: if a batch held 8, then 17
  // sources would make (17 + 7) / 8 = 3.
  const std::size_t batches = (sources + BatchCosts::kBatch - 1) / BatchCosts::kBatch;
  // The grid has to give one worker enough batches for a trial, or the first expectation below
  // would fail for the grid's size and not for the rule under test.
  ASSERT_GE(batches, BatchCosts::kTrialBatches);
  const CostModel whole(grid, Engine::kFast);
  EXPECT_TRUE(sourcesInBatches(whole, SourceBatching::kAuto, sources, 1));
  EXPECT_FALSE(sourcesInBatches(whole, SourceBatching::kNone, sources, 1));
  // Too few batches for each worker to find the faster of BatchCosts' ways.
  const auto crowded = static_cast<unsigned>(batches / BatchCosts::kTrialBatches + 1);
  // `crowded` is the smallest count of workers whose trials need more batches than there are. With
  // 10 batches and 4 to a trial it would be 10 / 4 + 1 = 3, and three trials need 12.
  EXPECT_FALSE(sourcesInBatches(whole, SourceBatching::kAuto, sources, crowded));
  // Asked for by name, measured batching is taken even with too few batches for each worker; only
  // kAuto weighs that.
  EXPECT_TRUE(sourcesInBatches(whole, SourceBatching::kMeasured, sources, crowded));
  // From here the count of sources and the single worker stay as in the first expectation, so a
  // different answer comes from the question or the engine alone.
  CostQuestion cut = CostQuestion::allPairs(grid);
  cut.maxCost = 100.0;
  EXPECT_FALSE(sourcesInBatches(CostModel(grid, Engine::kFast, cut, StepPrices()), SourceBatching::kAuto, sources, 1));
  EXPECT_TRUE(
      sourcesInBatches(CostModel(grid, Engine::kFast, cut, StepPrices()), SourceBatching::kMeasured, sources, 1));
  CostQuestion nearest = CostQuestion::allPairs(grid);
  nearest.nearest = 2;
  EXPECT_FALSE(
      sourcesInBatches(CostModel(grid, Engine::kFast, nearest, StepPrices()), SourceBatching::kAuto, sources, 1));
  EXPECT_FALSE(sourcesInBatches(CostModel(grid, Engine::kReference), SourceBatching::kAuto, sources, 1));
}

TEST(SourceBatches, AStoppedBatchedRunKeepsWholeBlocksInOrderAndContinuesFromAnyOfThem) {
  // More sources than one regrouped chunk holds.
  const PointsFile file = parsePointsText(driftNetworkText(5, 64, 36), "d.csv");
  const DenseGrid grid(file);
  const CostModel model(grid, Engine::kFast);
  AnswerPlan plan;
  for (std::size_t i = 0; i < grid.openPoints().size(); ++i) plan.sources.push_back(i);
  // The targets are the sources themselves, with no cut-off or nearest count, so kAlwaysBatched
  // can be asked of this model too.
  plan.targets = plan.sources;
  const AnswerText answer(grid, plan);
  const std::size_t sources = plan.sources.size();
  ASSERT_GT(sources, 20 * BatchCosts::kBatch);

  // The run of one source at a time gives the blocks to compare with, and its progress is checked
  // to reach the end before it is relied on.
  const Driven one = drive(model, answer, SourceBatching::kNone, 1, 0, 0);
  ASSERT_EQ(one.blocks.size(), sources);
  ASSERT_NE(one.progress.find("Percent Complete 100%"), std::string::npos) << one.progress;
  for (const SourceBatching batching : {SourceBatching::kMeasured, SourceBatching::kAlwaysBatched}) {
    for (const unsigned threads : {1u, 3u}) {
      const std::string what =
          "batching " + std::to_string(static_cast<int>(batching)) + ", threads " + std::to_string(threads);
      // Stopped part way through a batch: the blocks written are the first
      // ones, whole and in order, and the outcome says where to continue.
      const Driven stopped = drive(model, answer, batching, threads, 0, 45);
      EXPECT_TRUE(stopped.outcome.stopped) << what;
      // The run began at source 0, so the next source and the count of blocks written have to be
      // the same number. If they differed, a continued run would leave a gap or write a block
      // twice.
      ASSERT_EQ(stopped.outcome.nextSource, stopped.blocks.size()) << what;
      // The stop is asked for at 45 blocks, but the count is only bounded from below, since
      // further whole blocks may be written before the run ends. The next check makes sure that it
      // did end early.
      ASSERT_GE(stopped.blocks.size(), 45u) << what;
      ASSERT_LT(stopped.blocks.size(), sources) << what;
      for (std::size_t i = 0; i < stopped.blocks.size(); ++i) EXPECT_EQ(stopped.blocks[i], one.blocks[i]) << what;

      // Continued from a block that is no batch's first: the rest, in order,
      // with the progress lines of one source at a time from there.
      for (const std::size_t kept : {stopped.outcome.nextSource, std::size_t{37}, sources - 1}) {
        // The reference is continued from the same source, because the progress of a run that
        // starts part way isn't that of a whole one.
        const Driven expected = drive(model, answer, SourceBatching::kNone, 1, kept, 0);
        const Driven rest = drive(model, answer, batching, threads, kept, 0);
        EXPECT_FALSE(rest.outcome.stopped) << what;
        EXPECT_EQ(rest.outcome.nextSource, sources) << what;
        ASSERT_EQ(rest.blocks.size(), sources - kept) << what << ", kept " << kept;
        for (std::size_t i = 0; i < rest.blocks.size(); ++i) {
          // Blocks of the continued run are counted from its own start: with 37 kept, its block 0
          // is block 37 of the whole run.
          EXPECT_EQ(rest.blocks[i], one.blocks[kept + i]) << what << ", kept " << kept << ", block " << i;
        }
        // The whole progress text is compared, so neither batches nor several threads may change
        // which lines are shown or their order.
        EXPECT_EQ(rest.progress, expected.progress) << what << ", kept " << kept;
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
