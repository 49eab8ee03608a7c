// BatchTrial: whether the workers of one run compute their sources a batch
// at a time or by a sweep each, decided by timing both ways on the threads
// the run uses, all of them at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quorvane {

// A batch sweep (BatchSweep) of 32 neighbouring sources wins by twice or
// more on a network of drifts and loses by ten times or more on open or
// blocked ground, and how much it loses grows with the threads that sweep
// beside it, each through labels of its own far larger than the caches. So
// the run measures, on the threads it uses: each worker sweeps its first
// batch of sources one by one (untimed: its buffers are mapped and its
// sweep settles its own tactics), its second one by one again, timed, and
// computes its third as a batch, which is given the time the sweeps would
// take for the same sources times kBatchShare and abandoned once it has
// taken that (its sources are then swept one by one). All the workers try
// at once, so each way is timed with the others' memory traffic beside it.
//
// The trials are summed: the run takes batches while the batches' time per
// source, summed over the trials ended so far, is within kBatchShare of the
// sweeps', an abandoned batch counted as kAbandonedShare of its sweeps' time
// (it took more than kBatchShare of it, by how much unknown; on open ground
// ten times or more). A worker whose own trial
// is yet to end sweeps. A lost trial costs its worker at most kBatchShare of
// one batch's sweeps; a run is given batches to try only where each worker
// has several (batchesPay).
//
// Shared by the workers of one run; thread-safe.
class BatchTrial {
 public:
  // A batch must end within this share of the sweeps' time for its sources.
  static constexpr double kBatchShare = 0.9;
  // What an abandoned batch counts as, against its sweeps' time.
  static constexpr double kAbandonedShare = 2.0;
  enum class Verdict { kUndecided, kBatches, kSweeps };

  // Seconds per source that stand in for both ways' measured times (a
  // test's way to decide a trial whatever the machine's speed); a batch
  // then runs to its end whatever it takes.
  struct FakeSeconds {
    double sweep = 0.0;
    double batch = 0.0;
  };

  BatchTrial() = default;
  explicit BatchTrial(std::optional<FakeSeconds> fake) : fake_(fake) {}

  const std::optional<FakeSeconds>& fake() const { return fake_; }

  // Whether a batch that took `batchSeconds` per source wins against sweeps
  // that took `sweepSeconds` per source.
  static bool batchesWin(double sweepSeconds, double batchSeconds) {
    return batchSeconds <= kBatchShare * sweepSeconds;
  }
  // The seconds a batch of `sources` may take, the sweeps having taken
  // `sweepSeconds` per source: past them it cannot win.
  static double batchAllowance(double sweepSeconds, std::size_t sources) {
    return kBatchShare * sweepSeconds * static_cast<double>(sources);
  }

  // A worker's trial ended: its sweeps took `sweepSeconds` per source, its
  // batch `batchSeconds` per source, or was abandoned (nullopt).
  void record(double sweepSeconds, std::optional<double> batchSeconds);
  // What the trials so far decided.
  Verdict verdict() const { return verdict_.load(std::memory_order_acquire); }

  // Trials each way won (the batch ended within its share of the sweeps'
  // time, or not) since the process began: a test's way to see what the
  // runs measured.
  static std::uint64_t trialsWonByBatches();
  static std::uint64_t trialsWonBySweeps();

 private:
  std::optional<FakeSeconds> fake_;
  std::mutex mutex_;
  double sweepTotal_ = 0.0;  // seconds per source, summed over the trials ended
  double batchTotal_ = 0.0;
  std::atomic<Verdict> verdict_{Verdict::kUndecided};
};

}  // namespace quorvane
