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
// run(); the inner loop allocates nothing, and its relaxation has no
// data-dependent branch.
class FlowSweep {
 public:
  static constexpr double kUnreached = std::numeric_limits<double>::infinity();

  FlowSweep(const DenseGrid& grid, const MoveTable& moves);

  // Computes the cost from `start` (an open point, possibly outside the
  // rectangle, whose flow is `startFlow`) to every cell.
  void run(Point start, std::int32_t startFlow);

  // After run(): the least cost to the cell with DenseGrid index `cell`, or
  // kUnreached (always for a blocked cell).
  double costTo(std::size_t cell) const { return cost_[cell]; }

  // Cells settled by the last run (reached, start included).
  std::size_t settledCount() const { return settledCount_; }

 private:
  static constexpr std::size_t kRingSize = 4096;  // > the dearest step + 1
  static constexpr std::size_t kRingMask = kRingSize - 1;
  static constexpr std::size_t kWordBits = 64;

  // A bucket's cells, in a buffer that only grows: drained buckets keep
  // their room for the next runs.
  struct Bucket {
    std::vector<std::uint32_t> cells;
    std::size_t size = 0;
  };

  // Undoes the last run on the cells it reached, the only ones it changed:
  // on a sparse drift network they are a small part of the rectangle.
  void reset();
  // Offers `cost` for `cell`; taken only if lower than its present cost.
  // Branch-free but for the rare growth of a bucket.
  void relax(std::uint32_t cell, double cost) {
    double& present = cost_[cell];
    const bool lower = cost < present;
    present = lower ? cost : present;
    const std::size_t ring = static_cast<std::size_t>(static_cast<std::uint64_t>(cost)) & kRingMask;
    Bucket& bucket = ring_[ring];
    if (bucket.size == bucket.cells.size()) grow(bucket);
    bucket.cells[bucket.size] = cell;
    bucket.size += lower ? 1 : 0;
    occupied_[ring / kWordBits] |= std::uint64_t{lower} << (ring % kWordBits);
  }
  static void grow(Bucket& bucket);
  // Next non-empty ring position at or after `ring`, or kRingSize when none is.
  std::size_t nextOccupied(std::size_t ring) const;

  const DenseGrid& grid_;
  const MoveTable& moves_;
  std::vector<double> cost_;
  std::vector<std::uint8_t> settled_;
  std::vector<std::uint32_t> settledCells_;  // in the order settled, room for every open cell
  std::size_t settledCount_ = 0;
  std::vector<Bucket> ring_;
  std::vector<std::uint64_t> occupied_;  // one bit per ring position
};

}  // namespace quorvane
