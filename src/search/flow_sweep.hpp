// FlowSweep: least flow-aware cost from one source to every open cell, by a
// label-setting search over a bucket queue.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "grid/dense_grid.hpp"
#include "search/bucket_queue.hpp"
#include "search/step_graph.hpp"
#include "search/sweep_progress.hpp"
#include "search/tactic_choice.hpp"

namespace quorvane {

// Where a run may stop before it has reached every cell it can.
struct SweepLimits {
  // Cells dearer than this need not be settled; those whose cost is at
  // most this always are.
  double maxCost = std::numeric_limits<double>::infinity();
  // With `targetsWanted` > 0: one flag per node, 1 for a target. The run
  // stops once that many flagged nodes are settled, and every node no
  // dearer than the last of them is settled too.
  const std::uint8_t* targetFlags = nullptr;
  std::size_t targetsWanted = 0;
  // When given: once it is set, the run ends within a few thousand settled
  // cells, its labels no answer (the run returns false).
  const std::atomic<bool>* stop = nullptr;
  // When given: told how many cells are settled, every few thousand.
  const SweepProgress* progress = nullptr;
};

// A label-setting sweep over a BucketQueue (see there why its buckets need
// no order inside): each label is the least double sum of step prices over
// all paths, which is what the results promise. The prices are the graph's
// own.
//
// Labels a bucket lowers are queued in one of two ways (see settle()); which
// is faster depends on the grid, so by default each run takes the one that
// has lately been faster (TacticChoice). Both settle the same labels in the
// same buckets and give the same costs to the bit.
//
// One object per thread: its buffers are allocated once and reused by every
// run(); the inner loop allocates nothing.
class FlowSweep {
 public:
  static constexpr double kUnreached = std::numeric_limits<double>::infinity();

  // How lowered labels reach the queue: kBatched appends every move's
  // outcome to a list without a branch and queues the list after each
  // bucket; kDirect queues a lowered label at once, behind a branch;
  // kMeasured (the default) takes whichever has lately been faster.
  enum class Tactic { kMeasured, kBatched, kDirect };
  void useTactic(Tactic tactic) { tactic_ = tactic; }

  FlowSweep(const DenseGrid& grid, const StepGraph& graph);

  // Computes the cost from `source` (an open point, possibly outside the
  // rectangle, whose flow is `sourceFlow`) to every open cell, or, within
  // `limits`, to those the limits ask for; a cell the run did not settle
  // reads as kUnreached. False when `limits.stop` ended it part way.
  bool run(Point source, std::int32_t sourceFlow, const SweepLimits& limits = SweepLimits());
  // The same from the nearest of `sources`: each is offered cost 0. Every source
  // must be an open cell inside the rectangle.
  bool runFrom(std::span<const Point> sources, const SweepLimits& limits = SweepLimits());

  // After run(): the least cost to `node`, or kUnreached.
  double costTo(StepGraph::NodeId node) const {
    assert(node < label_.size());
    return std::fabs(label_[node]);
  }
  // After run(): every node's label, node by node: minus the least cost
  // where settled (-0.0 for the source), +infinity elsewhere.
  std::span<const double> labels() const { return label_; }
  // The same for the DenseGrid cell `cell`: always kUnreached when it is blocked.
  double costToCell(std::size_t cell) const {
    const StepGraph::NodeId node = graph_.nodeOf(cell);
    return node == StepGraph::kNoNode ? kUnreached : costTo(node);
  }

  // Cells settled by the last run (reached, source included).
  std::size_t settledCount() const { return settledCount_; }
  // The nodes settled by the last run, in the order settled: by bucket, so a
  // node comes after every node whose cost is at least one unit (of the
  // graph's queueShape()) below its own, and as a heap after every node
  // whose cost is below its own.
  std::span<const StepGraph::NodeId> settledNodes() const { return {settledNodes_.data(), settledCount_}; }

 private:
  static constexpr std::size_t kUnitBuckets = BucketQueue::kUnitBuckets;
  static constexpr std::size_t kBandBuckets = BucketQueue::kBandBuckets;
  static constexpr std::size_t kBuckets = BucketQueue::kBuckets;
  // How many cells a run settles between looks at its stop flag: a few
  // hundred microseconds' work, and one compare per bucket otherwise.
  static constexpr std::size_t kStopCheckEvery = 4096;
  using Entry = BucketQueue::Entry;
  using Bucket = BucketQueue::Bucket;
  using Queue = BucketQueue;
  static_assert(sizeof(StepGraph::NodeId) == sizeof(std::uint32_t));

  // Undoes the last run on the nodes it reached, the only ones it changed.
  void reset();
  // Offers the source's cost, or the prices of its moves into the rectangle.
  void seed(Point source, std::int32_t sourceFlow);
  // Resets, seeds with `seedLabels` and settles by the tactic in force; as a
  // trial of the measured choice, twice, once each way. False when stopped.
  template <typename Seed>
  bool sweep(const Seed& seedLabels, const SweepLimits& limits);
  bool settleBy(bool direct, const SweepLimits& limits);
  // Settles labels in cost order until the queue runs dry or `limits` stop
  // it; false when their stop flag ended it.
  // kPlainQueue: the queue is plain() (the standard prices' shape).
  template <bool kOwnPrices, bool kPlainQueue>
  bool settleWith(bool direct, const SweepLimits& limits);
  template <bool kCountTargets, bool kDirect, bool kOwnPrices, bool kPlainQueue>
  bool settle(const SweepLimits& limits);
  // After a run stopped early: queued labels that were never settled go
  // back to unreached, and the queue is emptied.
  void dropQueued();
  // Offers `cost` for `node` and queues it if that is lower than its label.
  void offer(StepGraph::NodeId node, double cost);

  const DenseGrid& grid_;
  const StepGraph& graph_;
  // Per node: +infinity when unreached, the tentative cost while queued, and
  // minus the final cost once settled (-0.0 for the source).
  std::vector<double> label_;
  std::vector<StepGraph::NodeId> settledNodes_;  // in the order settled, room for every node
  std::size_t settledCount_ = 0;
  // Labels the inner loop lowered, with their nodes, waiting to be queued:
  // the loop itself then only appends to these lists, and the buckets are
  // touched once per lowered label instead of once per move.
  static constexpr std::size_t kLoweredBatch = 4096;
  std::vector<StepGraph::NodeId> lowered_;
  std::vector<double> loweredCost_;
  std::vector<Bucket> buckets_;     // the unit buckets, then the band buckets
  std::vector<Entry> heapEntries_;  // the queue's, when the graph's steps spread too far for the buckets
  Queue queue_;
  Tactic tactic_ = Tactic::kMeasured;
  TacticChoice choice_;
};

}  // namespace quorvane
