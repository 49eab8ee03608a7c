// FlowSweep: least flow-aware cost from one start to every open cell, by a
// label-setting search over a bucket queue.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "grid/dense_grid.hpp"
#include "search/step_graph.hpp"

namespace quorvane {

// Every step costs at least 1, so buckets one unit wide hold only labels that
// are already final when their bucket comes up: a step from a label in bucket
// k lands in bucket k + 1 or later, even after rounding. Labels inside a bucket
// need no order, and the queue is a ring of buckets wide enough for the
// dearest step. Each label is the least double sum of step prices over all
// paths, which is what the results promise.
//
// One object per thread: its buffers are allocated once and reused by every
// run(); the inner loop allocates nothing, and its relaxation has no
// data-dependent branch.
class FlowSweep {
 public:
  static constexpr double kUnreached = std::numeric_limits<double>::infinity();

  FlowSweep(const DenseGrid& grid, const StepGraph& graph);

  // Computes the cost from `start` (an open point, possibly outside the
  // rectangle, whose flow is `startFlow`) to every open cell.
  void run(Point start, std::int32_t startFlow);

  // After run(): the least cost to `node`, or kUnreached.
  double costTo(StepGraph::Node node) const { return std::fabs(label_[node]); }
  // The same for the DenseGrid cell `cell`: always kUnreached when it is blocked.
  double costToCell(std::size_t cell) const {
    const StepGraph::Node node = graph_.nodeOf(cell);
    return node == StepGraph::kNoNode ? kUnreached : costTo(node);
  }

  // Cells settled by the last run (reached, start included).
  std::size_t settledCount() const { return settledCount_; }

 private:
  static constexpr std::size_t kBuckets = 4096;  // > the dearest step + 1
  static constexpr std::size_t kWords = kBuckets / 64;
  static_assert(kWords == 64, "one summary word holds a bit per word");

  // A bucket's nodes, in storage that only grows: drained buckets keep their
  // room for the next runs.
  struct Bucket {
    StepGraph::Node* nodes = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
  };

  // Undoes the last run on the nodes it reached, the only ones it changed.
  void reset();
  // Offers `cost` for `node` and queues it if that is lower than its label.
  void offer(StepGraph::Node node, double cost);
  // Queues `node` in the bucket of `label`, its present label.
  void enqueue(StepGraph::Node node, double label) {
    const auto index = static_cast<std::size_t>(static_cast<std::int64_t>(label)) % kBuckets;
    Bucket& bucket = buckets_[index];
    if (bucket.size == bucket.capacity) [[unlikely]] grow(bucket);
    bucket.nodes[bucket.size++] = node;
    occupied_[index / 64] |= std::uint64_t{1} << (index % 64);
    occupiedWords_ |= std::uint64_t{1} << (index / 64);
  }
  void grow(Bucket& bucket);
  // The next non-empty bucket at or after `index` round the ring, or kBuckets.
  std::size_t nextOccupied(std::size_t index) const;

  const DenseGrid& grid_;
  const StepGraph& graph_;
  // Per node: +infinity when unreached, the tentative cost while queued, and
  // minus the final cost once settled (-0.0 for the start).
  std::vector<double> label_;
  std::vector<StepGraph::Node> settledNodes_;  // in the order settled, room for every node
  std::size_t settledCount_ = 0;
  // Nodes whose labels the inner loop lowered, waiting to be queued: the
  // loop itself then only appends to this list, and the bucket headers are
  // touched once per lowered label instead of once per move.
  static constexpr std::size_t kLoweredBatch = 4096;
  std::vector<StepGraph::Node> lowered_;
  std::vector<Bucket> buckets_;  // the ring: labels of unit u go to bucket u % kBuckets
  std::vector<std::unique_ptr<StepGraph::Node[]>> bucketStorage_;
  std::array<std::uint64_t, kWords> occupied_{};  // one bit per bucket
  std::uint64_t occupiedWords_ = 0;                // one bit per non-zero word of occupied_
};

}  // namespace quorvane
