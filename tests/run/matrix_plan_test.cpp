// planMatrix: the forced ways as asked, the way each question takes on its
// own, and the workers a plan starts, never more than its pieces of work.
#include "run/matrix_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/batch_costs.hpp"

namespace quorvane {
namespace {

// A small grid whose batch state fits and whose matrix of costs does too,
// whatever the machine: the plan turns on the question alone.
MatrixQuestion questionOf(std::uint64_t sources, std::uint64_t targets, unsigned threads) {
  MatrixQuestion question;
  question.size = GridSize{100, 100, 5000};
  question.nodes = 5000;
  question.sources = sources;
  question.targets = targets;
  question.threads = threads;
  return question;
}

TEST(MatrixPlan, TakesEachWayAsTheQuestionAsks) {
  constexpr std::uint64_t kBatch = BatchCosts::kBatch;
  // Enough batches for three workers to try both ways each, and for four not.
  const std::uint64_t many = 3 * BatchCosts::kTrialBatches * kBatch;
  struct Case {
    std::string what;
    MatrixQuestion question;
    MatrixPlan plan;
  };
  std::vector<Case> cases;
  const auto add = [&cases](std::string what, MatrixQuestion question, MatrixPlan plan) {
    cases.push_back({std::move(what), question, plan});
  };
  add("whole rows, enough batches", questionOf(many, many, 3), {false, true, 3});
  add("whole rows, a batch short for a fourth worker", questionOf(many, many, 4), {false, false, 4});
  add("few sources, more threads than sources", questionOf(3, many, 8), {false, false, 3});
  add("few targets: swept from them, on no more workers than targets", questionOf(many, 2, 8), {true, false, 2});
  MatrixQuestion cut = questionOf(many, many, 1);
  cut.cutOff = true;
  add("a cut-off", cut, {false, false, 1});
  MatrixQuestion nearest = questionOf(300, 20, 1);
  add("300 sources to 20 targets", nearest, {true, false, 1});
  nearest.nearest = 1;
  add("the same, nearest 1: a tenth of each source's sweep", nearest, {false, false, 1});
  nearest.nearest = 19;
  add("the same, nearest 19: every sweep whole", nearest, {true, false, 1});
  MatrixQuestion reference = questionOf(many, 2, 2);
  reference.engine = Engine::kReference;
  add("the reference engine, few targets", reference, {false, false, 2});
  reference.sweeps = SweepOrigin::kTargets;
  add("the reference engine, the targets' sweeps asked for", reference, {false, false, 2});
  MatrixQuestion sources = questionOf(many, 2, 1);
  sources.sweeps = SweepOrigin::kSources;
  add("few targets, the sources' sweeps asked for", sources, {false, true, 1});
  MatrixQuestion targets = questionOf(many, many, 1);
  targets.sweeps = SweepOrigin::kTargets;
  add("every pair, the targets' sweeps asked for", targets, {true, false, 1});
  MatrixQuestion forced = questionOf(40, many, 4);
  forced.batching = SourceBatching::kMeasured;
  add("batches asked for: two of them, on two workers", forced, {false, true, 2});
  MatrixQuestion none = questionOf(many, many, 1);
  none.batching = SourceBatching::kNone;
  add("one source at a time asked for", none, {false, false, 1});
  add("no sources at all", questionOf(0, many, 4), {false, false, 1});
  for (const Case& c : cases) {
    const MatrixPlan plan = planMatrix(c.question, MatrixRoom{});
    EXPECT_EQ(plan.fromTargets, c.plan.fromTargets) << c.what;
    EXPECT_EQ(plan.batched, c.plan.batched) << c.what;
    EXPECT_EQ(plan.workers, c.plan.workers) << c.what;
  }
}

TEST(MatrixPlan, ABatchStateBeyondItsBudgetGoesOneSourceAtATime) {
  MatrixQuestion question = questionOf(4096, 4096, 1);
  EXPECT_TRUE(planMatrix(question, MatrixRoom{}).batched);
  question.nodes = 1u << 20;  // a few hundred megabytes of labels a batch
  EXPECT_FALSE(planMatrix(question, MatrixRoom{}).batched);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The blocks a run keeps ahead of its writer: within the 64 MB budget, from
// two to sixteen per worker one source at a time; in batches a whole number
// of them, one per worker and one more at the least and two per worker (or
// four on one) at the most.
TEST(MatrixPlan, TheWindowAheadOfTheWriterGrowsWithTheWorkersWithinItsBudget) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  struct Case {
    std::uint64_t blockBytes;
    unsigned workers;
    std::size_t oneByOne;
    std::size_t batched;
  };
  const std::vector<Case> cases = {
      {28 * 1024, 1, 16, 128},     // small blocks: the most either way
      {28 * 1024, 15, 240, 960},   //
      {270 * 1024, 15, 240, 512},  // 242 fit the budget: a batch each and one more
      {270 * 1024, 4, 64, 224},    // 242 fit: seven whole batches
      {16 * kMiB, 1, 4, 32},       // 4 fit
      {16 * kMiB, 15, 30, 512},    // 4 fit: the least
      {64 * kMiB + 1, 2, 4, 96},   // none fits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sourceWindow(c.blockBytes, c.workers), c.oneByOne) << c.blockBytes << " bytes, " << c.workers;
    EXPECT_EQ(batchedWindow(c.blockBytes, c.workers), c.batched) << c.blockBytes << " bytes, " << c.workers;
  }
}

}  // namespace
}  // namespace quorvane
