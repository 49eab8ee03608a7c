// BatchCosts: the rows of costs of many sources, a batch at a time, for
// callers that want every row at once (a matrix) rather than one by one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "search/batch_sweep.hpp"
#include "search/batch_trial.hpp"
#include "search/cost_engine.hpp"
#include "search/flow_sweep.hpp"

namespace quorvane {

// Sources that are neighbours in the step graph reach most cells along much
// the same paths, so a BatchSweep of them ends in few passes: callers group
// the sources in the order batchOrder() gives and hand them over kBatch at a
// time.
//
// Which way is faster, a BatchSweep per batch or a FlowSweep per source,
// depends on the grid (on drifts whose flow runs along them the batch wins;
// on open ground, where least-cost paths wind against any one order, the
// sweeps do), so by default it is measured (BatchTrial), on every worker of
// a run at once, the workers sharing one BatchTrial. Both give the same
// numbers to the bit, those of BlockCosts. A question with a cut-off or a
// `nearest` always takes the sweeps, which stop early.
//
// One object per thread, over a CostModel of the fast engine.
class BatchCosts {
 public:
  static constexpr std::size_t kBatch = BatchSweep::kLanes;
  enum class Tactic { kMeasured, kOneByOne, kBatched };

  // `trial`: the one the run's other workers share; without it, the
  // object's own.
  explicit BatchCosts(const CostModel& model, std::shared_ptr<BatchTrial> trial = nullptr);
  void useTactic(Tactic tactic) { tactic_ = tactic; }

  // For each i, fills rows[i] (one entry per target of the question) as
  // BlockCosts::compute does for open point sources[i], with `noAnswer` for
  // unreachable. At most kBatch sources. Once `stop` (when given) is set,
  // returns false within a few thousand settled cells, the rows incomplete.
  bool compute(std::span<const std::size_t> sources, std::span<const std::span<double>> rows, double noAnswer,
               const std::atomic<bool>* stop = nullptr);

  // Whether the next compute() should be given a whole batch: not once the
  // measured choice has settled on sweeps, which may as well take one
  // source at a time, its row still in the caches when the caller takes it.
  bool wantsBatch() const {
    return tactic_ != Tactic::kMeasured || step_ != Step::kFollow || trial_->verdict() == BatchTrial::Verdict::kBatches;
  }

  // How many batches a caller gives each thread, at the least, for the
  // trial to pay: each object spends its first two on it (one swept source
  // by source, untimed; the trial, swept, then again as a batch, which costs
  // up to BatchTrial::kBatchShare of a batch's sweeps whichever way wins),
  // and holds a batch's state beside. With fewer the batches have too little
  // left to win back: the drift network of 300 x 300, 109 batches on 15
  // threads (7 each) took 0.116 s in batches against 0.088 s one by one,
  // though each trial found the batch faster.
  static constexpr std::size_t kTrialBatches = 8;

  // True when a worker's batch state for `model` (the batch sweep's labels,
  // a double per lane for every node, and one row of costs per lane) stays
  // within a few tens of megabytes. Beyond, the labels no longer sit in the
  // caches and a batch sweeps the whole grid, where one source's sweep stops
  // once its targets are settled: one source at a time is the faster way.
  static bool stateFits(const CostModel& model);
  // The same for a graph of `nodes` nodes and `targets` targets, before the
  // model is built (the memory estimate's question).
  static bool stateFits(std::uint64_t nodes, std::uint64_t targets);

  // Batches that a stop ended inside their own sweeps (the order sweep or
  // the batch sweep), since the process began: a test's way to see the flag
  // looked at inside a batch, whatever the speed.
  static std::uint64_t batchesStopped();

 private:
  // Each false when stopped.
  bool oneByOne(std::span<const std::size_t> sources, std::span<const std::span<double>> rows, double noAnswer,
                const std::atomic<bool>& stop);
  bool batched(std::span<const std::size_t> sources, std::span<const std::span<double>> rows, double noAnswer,
               const std::atomic<bool>& stop);
  // The measured choice's trial, on the batch after the first (which is
  // swept source by source, untimed): the batch by sweeps, timed, then the
  // same sources again as a batch, given BatchTrial::kBatchShare of the
  // sweeps' time, the outcome recorded in the trial.
  bool trial(std::span<const std::size_t> sources, std::span<const std::span<double>> rows, double noAnswer,
             const std::atomic<bool>& stop);
  // Every node, in the order one source of the batch settles them, the
  // nodes it does not reach last.
  bool chooseOrder(std::size_t source, const std::atomic<bool>& stop);

  const CostModel& model_;
  std::unique_ptr<BlockCosts> single_;
  // Made by the first batch: a question with a cut-off never needs them,
  // and the batch's labels take 256 bytes per open cell.
  std::optional<FlowSweep> orderSweep_;
  std::optional<BatchSweep> batch_;
  std::vector<StepGraph::NodeId> order_;
  std::vector<StepGraph::NodeId> sourceNodes_;
  Tactic tactic_ = Tactic::kMeasured;
  std::shared_ptr<BatchTrial> trial_;
  enum class Step { kWarmSweeps, kTrial, kFollow };
  Step step_ = Step::kWarmSweeps;
};

// The positions 0 .. sources.size() - 1 of `sources` (open-point indices) in an
// order that puts sources near each other in the step graph next to each
// other: a depth-first walk of the graph's moves. Sources outside the
// rectangle come last.
std::vector<std::size_t> batchOrder(const CostModel& model, std::span<const std::size_t> sources);

// The order in which to compute `count` batches (a permutation of 0 .. count
// - 1): consecutive ones from far apart in batchOrder, so that the first
// few, on which BatchCosts tries both ways, come from all over the grid,
// not from one corner of it.
std::vector<std::size_t> spreadBatches(std::size_t count);

}  // namespace quorvane
