// FlowSweep: least flow-aware cost from one start to every cell of the
// rectangle, by a label-setting search over a bucket queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "grid/dense_grid.hpp"
#include "search/move_table.hpp"

namespace quorvane {

// Every step costs at least 1, so buckets one unit wide hold only labels that
// are already final when their bucket comes up: a step from a label in bucket
// k lands in bucket k + 1 or later, even after rounding. Labels inside a bucket
// need no order, and the queue is a ring of buckets wide enough for the
// dearest step. Each label is the least double sum of step prices over all
// paths, which is what the results promise.
//
// One object per thread: its buffers are allocated once and reused by every
// run(); the inner loop allocates nothing.
class FlowSweep {
 public:
  static constexpr double kUnreached = std::numeric_limits<double>::infinity();

  FlowSweep(const DenseGrid& grid, const MoveTable& moves);

  // Computes the cost from `start` (an open point, possibly outside the
  // rectangle, whose flow is `startFlow`) to every cell.
  void run(Point start, std::int32_t startFlow);

  // After run(): the least cost to the cell, or kUnreached.
  double costTo(std::size_t cell) const { return cost_[cell]; }

  // Cells settled by the last run (reached, start included).
  std::size_t settledCount() const { return settledCount_; }

 private:
  static constexpr std::size_t kRingSize = 4096;  // > the dearest step + 1
  static constexpr std::size_t kRingMask = kRingSize - 1;
  static constexpr std::size_t kWordBits = 64;

  void reset();
  void push(std::uint32_t cell, double cost);
  // Next non-empty ring slot at or after `slot`, or kRingSize when none is.
  std::size_t nextOccupied(std::size_t slot) const;

  const DenseGrid& grid_;
  const MoveTable& moves_;
  std::vector<double> cost_;
  std::vector<std::uint8_t> settled_;
  std::vector<std::vector<std::uint32_t>> ring_;
  std::vector<std::uint64_t> occupied_;  // one bit per ring slot
  std::size_t settledCount_ = 0;
};

}  // namespace quorvane
