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
      ring_(kRingSize),
      bucketStorage_(kRingSize),
      occupied_(kRingSize / kWordBits, 0) {}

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
  bucketStorage_[static_cast<std::size_t>(&bucket - ring_.data())] = std::move(storage);
}

void FlowSweep::offer(StepGraph::Node node, double cost) {
  if (!(cost < label_[node])) return;
  label_[node] = cost;
  enqueue(node);
}

void FlowSweep::enqueue(StepGraph::Node node) {
  const auto position = static_cast<std::size_t>(static_cast<std::int64_t>(label_[node])) & kRingMask;
  Bucket& bucket = ring_[position];
  if (bucket.size == bucket.capacity) [[unlikely]] grow(bucket);
  bucket.nodes[bucket.size++] = node;
  occupied_[position / kWordBits] |= std::uint64_t{1} << (position % kWordBits);
}

std::size_t FlowSweep::nextOccupied(std::size_t ring) const {
  // Scan the words from `ring` round the ring once.
  std::size_t word = ring / kWordBits;
  std::uint64_t bits = occupied_[word] & (~std::uint64_t{0} << (ring % kWordBits));
  for (std::size_t scanned = 0; scanned <= occupied_.size(); ++scanned) {
    if (bits != 0) return word * kWordBits + static_cast<std::size_t>(std::countr_zero(bits));
    word = (word + 1) & (kRingSize / kWordBits - 1);
    bits = occupied_[word];
  }
  return kRingSize;
}

void FlowSweep::run(Point start, std::int32_t startFlow) {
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

  for (std::size_t position = nextOccupied(0); position != kRingSize; position = nextOccupied(position)) {
    Bucket& bucket = ring_[position];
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
      for (std::uint32_t m = firstMove[node], end = firstMove[node + 1]; m != end; ++m) {
        const StepGraph::PackedMove move = moves[m];
        const StepGraph::Node target = move & StepGraph::kNodeMask;
        const double through = here + price[move >> StepGraph::kPriceShift];
        const bool lower = through < label[target];
        label[target] = lower ? through : label[target];
        lowered[loweredCount] = target;
        loweredCount += lower ? 1 : 0;
      }
      if (loweredCount >= kLoweredBatch) {
        for (std::size_t j = 0; j < loweredCount; ++j) enqueue(lowered[j]);
        loweredCount = 0;
      }
    }
    // Queued after the bucket is drained: a label lowered twice meanwhile
    // goes to its final bucket both times, and its second entry is skipped.
    for (std::size_t j = 0; j < loweredCount; ++j) enqueue(lowered[j]);
    loweredCount = 0;
    bucket.size = 0;
    occupied_[position / kWordBits] &= ~(std::uint64_t{1} << (position % kWordBits));
  }
  settledCount_ = settledCount;
}

}  // namespace quorvane
