// The bucket-queue sweep.
#include "search/flow_sweep.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "grid/grid.hpp"
#include "search/astar.hpp"
#include "search/step_cost.hpp"

namespace quorvane {

FlowSweep::FlowSweep(const DenseGrid& grid, const StepGraph& graph)
    : grid_(grid),
      graph_(graph),
      label_(graph.nodeCount(), kUnreached),
      settledNodes_(graph.nodeCount()),
      lowered_(kLoweredBatch + kNeighbourOffsets.size()),
      buckets_(kBuckets),
      bucketStorage_(kBuckets) {}

void FlowSweep::reset() {
  // Every node whose label a run lowered was queued, and every queued node is
  // settled before the queue runs dry.
  for (std::size_t k = 0; k < settledCount_; ++k) label_[settledNodes_[k]] = kUnreached;
  settledCount_ = 0;
}

void FlowSweep::grow(Bucket& bucket) {
  const std::uint32_t capacity = std::max<std::uint32_t>(64, 2 * bucket.capacity);
  auto storage = std::make_unique<StepGraph::Node[]>(capacity);
  if (bucket.size != 0) std::memcpy(storage.get(), bucket.nodes, bucket.size * sizeof(StepGraph::Node));
  bucket.nodes = storage.get();
  bucket.capacity = capacity;
  bucketStorage_[static_cast<std::size_t>(&bucket - buckets_.data())] = std::move(storage);
}

void FlowSweep::offer(StepGraph::Node node, double cost) {
  if (!(cost < label_[node])) return;
  label_[node] = cost;
  enqueue(node, cost);
}

std::size_t FlowSweep::nextOccupied(std::size_t index) const {
  const std::size_t word = index / 64;
  const std::uint64_t here = occupied_[word] & (~std::uint64_t{0} << (index % 64));
  if (here != 0) return word * 64 + static_cast<std::size_t>(std::countr_zero(here));
  if (occupiedWords_ == 0) return kBuckets;
  // Words after this one, then round the ring to the ones before it.
  const auto rotated = std::rotr(occupiedWords_, static_cast<int>((word + 1) % kWords));
  const std::size_t next = (word + 1 + static_cast<std::size_t>(std::countr_zero(rotated))) % kWords;
  return next * 64 + static_cast<std::size_t>(std::countr_zero(occupied_[next]));
}

void FlowSweep::run(Point start, std::int32_t startFlow) {
  // Live labels span less than the dearest step plus one unit, so no two
  // of them share a bucket unless they share its unit.
  static_assert(kDiagonalCost[2] + 2 < kBuckets);
  reset();
  if (grid_.inside(start)) {
    offer(graph_.nodeOf(grid_.indexOf(start)), 0.0);
  } else {
    // A listed point outside the rectangle: its moves into the rectangle are
    // priced here; nothing can move back onto it.
    for (const Point offset : kNeighbourOffsets) {
      const std::int64_t nx = std::int64_t{start.x} + offset.x;
      const std::int64_t ny = std::int64_t{start.y} + offset.y;
      if (nx < 0 || ny < 0 || nx > grid_.maxX() || ny > grid_.maxY()) continue;
      const Point n{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)};
      const StepGraph::Node node = graph_.nodeOf(grid_.indexOf(n));
      if (node == StepGraph::kNoNode) continue;
      offer(node, costFunction(start, n, startFlow));
    }
  }

  double* const label = label_.data();
  const std::uint32_t* const firstMove = graph_.firstMove();
  const StepGraph::PackedMove* const moves = graph_.moves();
  const double* const price = StepGraph::kPrice.data();
  StepGraph::Node* const settledNodes = settledNodes_.data();
  std::size_t settledCount = 0;
  StepGraph::Node* const lowered = lowered_.data();
  std::size_t loweredCount = 0;

  for (std::size_t position = nextOccupied(0); position != kBuckets; position = nextOccupied(position)) {
    Bucket& bucket = buckets_[position];
    // Steps from this bucket land in later buckets, so it does not grow
    // while it is drained.
    const StepGraph::Node* const nodes = bucket.nodes;
    const std::size_t count = bucket.size;
    for (std::size_t k = 0; k < count; ++k) {
      const StepGraph::Node node = nodes[k];
      const double here = label[node];
      if (std::signbit(here)) continue;  // an outdated entry: the node is settled
      label[node] = -here;
      settledNodes[settledCount++] = node;
      // Branch-free: whether a move lowers a label is as good as random. A
      // settled label is negative, so nothing is ever lower than it.
      const StepGraph::PackedMove* const end = moves + firstMove[node + 1];
      for (const StepGraph::PackedMove* move = moves + firstMove[node]; move != end; ++move) {
        const std::uint64_t packed = *move;  // 64-bit, so no copies to zero-extend
        const std::uint64_t target = packed & StepGraph::kNodeMask;
        const double through = here + price[packed >> StepGraph::kPriceShift];
        const double present = label[target];
        lowered[loweredCount] = static_cast<StepGraph::Node>(target);
        loweredCount += through < present ? 1 : 0;
        label[target] = std::min(through, present);
      }
      if (loweredCount >= kLoweredBatch) {
        for (std::size_t j = 0; j < loweredCount; ++j) enqueue(lowered[j], label[lowered[j]]);
        loweredCount = 0;
      }
    }
    bucket.size = 0;
    std::uint64_t& word = occupied_[position / 64];
    word &= ~(std::uint64_t{1} << (position % 64));
    if (word == 0) occupiedWords_ &= ~(std::uint64_t{1} << (position / 64));
    // Queued after the bucket is drained: a label lowered twice meanwhile
    // goes to its final bucket both times, and its second entry is skipped.
    for (std::size_t j = 0; j < loweredCount; ++j) enqueue(lowered[j], label[lowered[j]]);
    loweredCount = 0;
  }
  settledCount_ = settledCount;
}

}  // namespace quorvane
