// The bucket-queue sweep.
#include "search/flow_sweep.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "grid/cell.hpp"
#include "search/step_cost.hpp"
#include "search/step_price.hpp"

namespace quorvane {

FlowSweep::FlowSweep(const DenseGrid& grid, const StepGraph& graph)
    : grid_(grid),
      graph_(graph),
      label_(graph.nodeCount(), kUnreached),
      settledNodes_(graph.nodeCount()),
      lowered_(kLoweredBatch + kNeighbourOffsets.size()),
      loweredCost_(kLoweredBatch + kNeighbourOffsets.size()),
      buckets_(kBuckets) {
  queue_.buckets = buckets_.data();
  queue_.shapeAs(graph.queueShape(), heapEntries_);
}

void FlowSweep::reset() {
  // Every node whose label a run lowered was queued, and every queued node is
  // settled before the queue runs dry. When most were, one pass over all is
  // quicker than following the list.
  if (settledCount_ > label_.size() / 8) {
    std::fill(label_.begin(), label_.end(), kUnreached);
  } else {
    for (std::size_t k = 0; k < settledCount_; ++k) label_[settledNodes_[k]] = kUnreached;
  }
  settledCount_ = 0;
  queue_.band = 0;
}

void FlowSweep::offer(StepGraph::NodeId node, double cost) {
  if (!(cost < label_[node])) return;
  label_[node] = cost;
  queue_.pushAny(node, cost);
}

void FlowSweep::seed(Point source, std::int32_t sourceFlow) {
  if (grid_.inside(source)) {
    offer(graph_.nodeOf(grid_.indexOf(source)), 0.0);
    return;
  }
  // A listed point outside the rectangle: its moves into the rectangle are
  // priced here; nothing can move back onto it.
  for (const Point offset : kNeighbourOffsets) {
    const std::optional<Point> n = neighbourInside(source, offset, grid_.maxX(), grid_.maxY());
    if (!n) continue;
    const StepGraph::NodeId node = graph_.nodeOf(grid_.indexOf(*n));
    if (node == StepGraph::kNoNode) continue;
    offer(node, StepCost(grid_, graph_.prices())(source, *n, sourceFlow));
  }
}

bool FlowSweep::run(Point source, std::int32_t sourceFlow, const SweepLimits& limits) {
  return sweep([&] { seed(source, sourceFlow); }, limits);
}

bool FlowSweep::runFrom(std::span<const Point> sources, const SweepLimits& limits) {
  return sweep(
      [&] {
        for (const Point source : sources) {
          assert(grid_.inside(source) && graph_.nodeOf(grid_.indexOf(source)) != StepGraph::kNoNode);
          offer(graph_.nodeOf(grid_.indexOf(source)), 0.0);
        }
      },
      limits);
}

template <typename Seed>
bool FlowSweep::sweep(const Seed& seedLabels, const SweepLimits& limits) {
  assert(limits.targetsWanted == 0 || limits.targetFlags != nullptr);
  if (tactic_ != Tactic::kMeasured || !choice_.trialDue()) {
    reset();
    seedLabels();
    const bool done =
        settleBy(tactic_ == Tactic::kMeasured ? choice_.chosen() == 1 : tactic_ == Tactic::kDirect, limits);
    choice_.recordRun();
    return done;
  }
  // A trial: the same run both ways, timed; the labels of the second stand.
  // A stopped one records nothing: its times are not those of a whole run.
  std::array<double, 2> seconds{};
  for (const bool direct : {false, true}) {
    reset();
    seedLabels();
    const auto began = std::chrono::steady_clock::now();
    if (!settleBy(direct, limits)) return false;
    seconds[direct ? 1 : 0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  choice_.recordTrial(seconds[0], seconds[1]);
  return true;
}

bool FlowSweep::settleBy(bool direct, const SweepLimits& limits) {
  const bool plain = queue_.plain();
  if (graph_.ownPrices())
    return plain ? settleWith<true, true>(direct, limits) : settleWith<true, false>(direct, limits);
  return plain ? settleWith<false, true>(direct, limits) : settleWith<false, false>(direct, limits);
}

template <bool kOwnPrices, bool kPlainQueue>
bool FlowSweep::settleWith(bool direct, const SweepLimits& limits) {
  if (limits.targetsWanted > 0) {
    return direct ? settle<true, true, kOwnPrices, kPlainQueue>(limits)
                  : settle<true, false, kOwnPrices, kPlainQueue>(limits);
  }
  return direct ? settle<false, true, kOwnPrices, kPlainQueue>(limits)
                : settle<false, false, kOwnPrices, kPlainQueue>(limits);
}

void FlowSweep::dropQueued() { queue_.dropAll(label_.data(), kUnreached); }

template <bool kCountTargets, bool kDirect, bool kOwnPrices, bool kPlainQueue>
bool FlowSweep::settle(const SweepLimits& limits) {
  double* const label = label_.data();
  const std::uint32_t* const firstMove = graph_.firstMove();
  const StepGraph::PackedMove* const moves = graph_.moves();
  const StepGraph::PackedMove* const slots = graph_.slots();
  const double* const price = graph_.priceTable();
  const double* const movePrice = graph_.movePrices();
  const double* const slotPrice = graph_.slotPrices();
  StepGraph::NodeId* const settledNodes = settledNodes_.data();
  std::size_t settledCount = 0;
  StepGraph::NodeId* const lowered = lowered_.data();
  double* const loweredCost = loweredCost_.data();
  std::size_t loweredCount = 0;

  std::size_t targetsSettled = 0;
  bool stopped = false;
  bool interrupted = false;
  // Looked at between buckets, once this many cells are settled: without a
  // flag or a progress to tell, never.
  const bool looks = limits.stop != nullptr || limits.progress != nullptr;
  std::size_t nextStopCheck = looks ? kStopCheckEvery : std::numeric_limits<std::size_t>::max();
  // Every label in a bucket costs at least its unit, so the run may stop at
  // the first bucket whose unit is above the last unit of the limit.
  const double lastUnit = queue_.lastUnitOf(limits.maxCost);
  const std::int64_t lastUnitBucket =
      lastUnit < 0x1p62 ? static_cast<std::int64_t>(lastUnit) : std::numeric_limits<std::int64_t>::max();
  Queue queue = queue_;  // a copy in registers, written back at the end

  for (;;) {
    if (queue.unitBits == 0) {
      if (!queue.openNextBand(label)) break;
      continue;
    }
    if (settledCount >= nextStopCheck) [[unlikely]] {
      if (limits.stop != nullptr && limits.stop->load(std::memory_order_relaxed)) {
        stopped = interrupted = true;
        break;
      }
      if (limits.progress != nullptr) (*limits.progress)(settledCount);
      nextStopCheck = settledCount + kStopCheckEvery;
    }
    const auto position = static_cast<std::size_t>(std::countr_zero(queue.unitBits));
    const bool beyond = kPlainQueue ? static_cast<std::int64_t>(queue.band * kUnitBuckets + position) > lastUnitBucket
                                    : queue.unitAt(position) > lastUnit;
    if (beyond || (kCountTargets && targetsSettled >= limits.targetsWanted)) {
      stopped = true;
      break;
    }
    Bucket& bucket = queue.buckets[position];
    // Steps from this bucket land in later buckets, so it does not grow
    // while it is drained.
    const Entry* const entries = bucket.entries.get();
    const std::size_t count = bucket.size;
    for (std::size_t k = 0; k < count; ++k) {
      const StepGraph::NodeId node = entries[k].node;
      const double here = entries[k].cost;
      // Outdated: the label went lower since, or was settled and made
      // negative (the source's -0.0 has no second entry: nothing is below 0).
      if (here != label[node]) continue;
      label[node] = -here;
      settledNodes[settledCount++] = node;
      if constexpr (kCountTargets) targetsSettled += limits.targetFlags[node];
      // Batched, branch-free: on open ground with random flows, whether a
      // move lowers a label is as good as random. Direct: along a drift with
      // its flow, the same moves lower labels from node to node, the branch
      // is predicted, and the list and its second pass cost more than they
      // save. A settled label is negative, so nothing is ever lower than it.
      // The step's price: the table's, or with a friction the move's own.
      // `ownPrice` indexes the move's own price, read only with a friction
      // (without one the graph keeps no such table).
      const auto relax = [&](const std::uint64_t packed, const double* const ownPrices,
                             const std::size_t ownPrice) {  // 64-bit, so no copies to zero-extend
        const std::uint64_t target = packed & StepGraph::kNodeMask;
        double through = 0;
        if constexpr (kOwnPrices) {
          through = here + ownPrices[ownPrice];
        } else {
          through = here + price[packed >> StepGraph::kPriceShift];
        }
        const double present = label[target];
        if constexpr (kDirect) {
          if (through < present) {
            label[target] = through;
            queue.put<kPlainQueue>(static_cast<StepGraph::NodeId>(target), through);  // a later bucket than this one
          }
        } else {
          lowered[loweredCount] = static_cast<StepGraph::NodeId>(target);
          loweredCost[loweredCount] = through;
          loweredCount += through < present ? 1 : 0;
          label[target] = std::min(through, present);
        }
      };
      const StepGraph::PackedMove* const slot = slots + StepGraph::kSlots * node;
      for (std::size_t s = 0; s < StepGraph::kSlots; ++s) relax(slot[s], slotPrice, StepGraph::kSlots * node + s);
      // The moves past the slots (a quarter of the nodes on open ground).
      for (std::size_t m = firstMove[node] + StepGraph::kSlots; m < firstMove[node + 1]; ++m) {
        relax(moves[m], movePrice, m);
      }
      if (loweredCount >= kLoweredBatch) {
        for (std::size_t j = 0; j < loweredCount; ++j) queue.put<kPlainQueue>(lowered[j], loweredCost[j]);
        loweredCount = 0;
      }
    }
    bucket.size = 0;
    queue.unitBits &= ~(std::uint64_t{1} << position);
    // Queued after the bucket is drained. A label lowered twice meanwhile is
    // queued twice; the dearer entry is outdated when it comes up.
    for (std::size_t j = 0; j < loweredCount; ++j) queue.put<kPlainQueue>(lowered[j], loweredCost[j]);
    loweredCount = 0;
  }
  queue_ = queue;
  settledCount_ = settledCount;
  if (stopped) dropQueued();
  return !interrupted;
}

}  // namespace quorvane
