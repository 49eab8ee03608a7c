// FlowSweep: least flow-aware cost from one source to every open cell, by a
// label-setting search over a bucket queue.
#pragma once

#include <array>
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
#include "search/step_graph.hpp"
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
};

// Every step costs at least 1 (StepPrices::kLeastAxisPrice), so buckets one
// unit wide hold only labels that are already final when their bucket comes
// up: a step from a label in bucket k lands in bucket k + 1 or later, even
// after rounding. Labels inside a bucket need no order. Each label is the
// least double sum of step prices over all paths, which is what the results
// promise. The prices are the graph's own.
//
// The queue has two levels so that all of it stays in the nearest cache even
// when the frontier is a few cells of a narrow drift: 64 unit buckets for the
// current band of 64 units, and 64 band buckets for the bands after it (the
// dearest step any StepPrices allows spans fewer than 63 bands). When the
// unit buckets run dry, the next band's entries are spread over them. Entries
// carry the cost they were queued with, so that settling a node waits on no
// other load.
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
  // reads as kUnreached.
  void run(Point source, std::int32_t sourceFlow, const SweepLimits& limits = SweepLimits());
  // The same from the nearest of `sources`: each is offered cost 0. Every source
  // must be an open cell inside the rectangle.
  void runFrom(std::span<const Point> sources, const SweepLimits& limits = SweepLimits());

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
  // node comes after every node whose cost is at least one unit below its own.
  std::span<const StepGraph::NodeId> settledNodes() const { return {settledNodes_.data(), settledCount_}; }

 private:
  static constexpr std::size_t kUnitBuckets = 64;
  static constexpr std::size_t kBandBuckets = 64;
  static constexpr std::size_t kBuckets = kUnitBuckets + kBandBuckets;

  // A queued label: the node and the cost it was offered. Outdated once the
  // node's label is no longer that cost.
  struct Entry {
    double cost;
    StepGraph::NodeId node;
  };
  // A bucket's entries, in storage that only grows: drained buckets keep
  // their room for the next runs.
  struct Bucket {
    std::unique_ptr<Entry[]> entries;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
  };

  // The bucket queue's bookkeeping: a few words, which settle() keeps in
  // registers while it runs.
  struct Queue {
    Bucket* buckets = nullptr;   // the unit buckets, then the band buckets
    std::uint64_t unitBits = 0;  // one bit per unit bucket that holds entries
    std::uint64_t bandBits = 0;  // one bit per band bucket that holds entries
    std::uint64_t band = 0;      // costs in [64 band, 64 band + 64) go to unit buckets

    // Queues `node` with `cost`: in a unit bucket if the cost lies in the
    // current band, else in the bucket of its band.
    void push(StepGraph::NodeId node, double cost) {
      const auto unit = static_cast<std::uint64_t>(static_cast<std::int64_t>(cost));
      const std::uint64_t costBand = unit / kUnitBuckets;
      if (costBand == band) {
        append(buckets[unit % kUnitBuckets], node, cost);
        unitBits |= std::uint64_t{1} << (unit % kUnitBuckets);
      } else {
        append(buckets[kUnitBuckets + costBand % kBandBuckets], node, cost);
        bandBits |= std::uint64_t{1} << (costBand % kBandBuckets);
      }
    }
    // Moves to the next band that holds entries and spreads those that are
    // not outdated by `label` over the unit buckets. False when no band
    // holds entries: the sweep is done.
    bool openNextBand(const double* label) {
      // Every queued band lies within the 63 bands after the current one, so
      // their order is the order of the band buckets counted from the next.
      if (bandBits == 0) return false;
      const auto first = static_cast<int>((band + 1) % kBandBuckets);
      band += 1 + static_cast<std::uint64_t>(std::countr_zero(std::rotr(bandBits, first)));
      const std::size_t slot = band % kBandBuckets;
      bandBits &= ~(std::uint64_t{1} << slot);
      Bucket& bucket = buckets[kUnitBuckets + slot];
      const std::uint32_t count = bucket.size;
      bucket.size = 0;
      // The cost of every entry that is not outdated lies in this band.
      for (std::uint32_t k = 0; k < count; ++k) {
        const Entry entry = bucket.entries[k];
        if (entry.cost == label[entry.node]) push(entry.node, entry.cost);
      }
      return true;
    }
    static void append(Bucket& bucket, StepGraph::NodeId node, double cost) {
      if (bucket.size == bucket.capacity) [[unlikely]]
        grow(bucket);
      bucket.entries[bucket.size++] = Entry{cost, node};
    }
  };

  // Undoes the last run on the nodes it reached, the only ones it changed.
  void reset();
  // Offers the source's cost, or the prices of its moves into the rectangle.
  void seed(Point source, std::int32_t sourceFlow);
  // Resets, seeds with `seedLabels` and settles by the tactic in force; as a
  // trial of the measured choice, twice, once each way.
  template <typename Seed>
  void sweep(const Seed& seedLabels, const SweepLimits& limits);
  void settleBy(bool direct, const SweepLimits& limits);
  // Settles labels in cost order until the queue runs dry or `limits` stop it.
  template <bool kOwnPrices>
  void settleWith(bool direct, const SweepLimits& limits);
  template <bool kCountTargets, bool kDirect, bool kOwnPrices>
  void settle(const SweepLimits& limits);
  // After a run stopped early: queued labels that were never settled go
  // back to unreached, and the queue is emptied.
  void dropQueued();
  // Offers `cost` for `node` and queues it if that is lower than its label.
  void offer(StepGraph::NodeId node, double cost);
  static void grow(Bucket& bucket);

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
  std::vector<Bucket> buckets_;  // the unit buckets, then the band buckets
  Queue queue_;
  Tactic tactic_ = Tactic::kMeasured;
  TacticChoice choice_;
};

}  // namespace quorvane
