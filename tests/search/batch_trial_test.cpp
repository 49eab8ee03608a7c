// BatchTrial: the run's verdict from its workers' trials, summed; the
// batch sweep's deadline; and the measured choice, whichever way its trial
// goes, gives the rows of BlockCosts.
#include "search/batch_trial.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

using Verdict = BatchTrial::Verdict;

// Each trial: the sweeps' seconds per source, the batch's (nullopt: abandoned).
struct TrialCase {
  const char* what;
  std::vector<std::pair<double, std::optional<double>>> trials;
  Verdict verdict;
};

TEST(BatchTrial, TakesBatchesWhileTheirSummedTimeIsWithinTheirShareOfTheSweeps) {
  static_assert(BatchTrial::kBatchShare == 0.9 && BatchTrial::kAbandonedShare == 2.0, "the cases below");
  const std::vector<TrialCase> cases = {
      {"no trial ended", {}, Verdict::kUndecided},
      {"a batch twice as fast", {{1.0, 0.5}}, Verdict::kBatches},
      {"a batch at its share exactly", {{1.0, 0.9}}, Verdict::kBatches},
      {"a batch a little slower than its share", {{1.0, 0.95}}, Verdict::kSweeps},
      {"a batch slower than the sweeps", {{1.0, 3.0}}, Verdict::kSweeps},
      {"a batch abandoned", {{1.0, std::nullopt}}, Verdict::kSweeps},
      // Summed: 2.0 against 1.6 and 1.8.
      {"one close loss beside a clear win", {{1.0, 0.6}, {1.0, 1.0}}, Verdict::kBatches},
      {"one clear loss beside a win", {{1.0, 0.5}, {1.0, 1.4}}, Verdict::kSweeps},
      // An abandoned batch counts twice its sweeps: 3.0 against 2.6.
      {"an abandoned batch beside two clear wins", {{1.0, 0.3}, {1.0, 0.3}, {1.0, std::nullopt}}, Verdict::kBatches},
      {"an abandoned batch beside a win", {{1.0, 0.5}, {1.0, std::nullopt}}, Verdict::kSweeps},
      // Sums of seconds, not of wins: a slow worker's trial weighs more.
      {"a slow worker's win outweighs a fast one's loss", {{4.0, 2.0}, {1.0, 1.5}}, Verdict::kBatches},
  };
  for (const TrialCase& c : cases) {
    BatchTrial trial;
    for (const auto& [sweep, batch] : c.trials) trial.record(sweep, batch);
    EXPECT_EQ(trial.verdict(), c.verdict) << c.what;
  }
}

TEST(BatchTrial, CountsTheTrialsEachWayWonSinceTheProcessBegan) {
  const std::uint64_t batches = BatchTrial::trialsWonByBatches();
  const std::uint64_t sweeps = BatchTrial::trialsWonBySweeps();
  BatchTrial trial;
  trial.record(1.0, 0.5);
  trial.record(1.0, 0.95);
  trial.record(1.0, std::nullopt);
  EXPECT_EQ(BatchTrial::trialsWonByBatches() - batches, 1u);
  EXPECT_EQ(BatchTrial::trialsWonBySweeps() - sweeps, 2u);
}

TEST(BatchTrial, ABatchWithinItsAllowanceWinsAndOnePastItCannot) {
  const double allowance = BatchTrial::batchAllowance(2e-5, 32);
  EXPECT_DOUBLE_EQ(allowance, BatchTrial::kBatchShare * 2e-5 * 32);
  EXPECT_TRUE(BatchTrial::batchesWin(2e-5, allowance / 32));
  EXPECT_FALSE(BatchTrial::batchesWin(2e-5, allowance / 32 * 1.01));
}

}  // namespace
}  // namespace quorvane
