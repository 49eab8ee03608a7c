// The trials of batches against sweeps, shared by a run's workers.
#include "search/batch_trial.hpp"

namespace quorvane {
namespace {

// Each ended trial counts once process-wide, then joins its run's sums, from which the verdict is
// chosen afresh and may flip.
std::atomic<std::uint64_t> wonByBatches{0};
std::atomic<std::uint64_t> wonBySweeps{0};

}  // namespace

void BatchTrial::record(double sweepSeconds, std::optional<double> batchSeconds) {
  const bool won = batchSeconds && batchesWin(sweepSeconds, *batchSeconds);
  (won ? wonByBatches : wonBySweeps).fetch_add(1, std::memory_order_relaxed);
  // Held through the store, so a verdict from older totals cannot overwrite a newer one.
  const std::scoped_lock lock(mutex_);
  sweepTotal_ += sweepSeconds;
  // Sweeps at 1.0 and an abandoned batch, then 1.0 against 0.2, total 2.0 and 2.2: above 1.8, so
  // still sweeps.
  batchTotal_ += batchSeconds ? *batchSeconds : kAbandonedShare * sweepSeconds;
  verdict_.store(batchesWin(sweepTotal_, batchTotal_) ? Verdict::kBatches : Verdict::kSweeps,
                 std::memory_order_release);
}

std::uint64_t BatchTrial::trialsWonByBatches() { return wonByBatches.load(std::memory_order_relaxed); }
std::uint64_t BatchTrial::trialsWonBySweeps() { return wonBySweeps.load(std::memory_order_relaxed); }

}  // namespace quorvane
