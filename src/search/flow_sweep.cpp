// The bucket-queue sweep.
#include "search/flow_sweep.hpp"

#include <algorithm>
#include <bit>

#include "search/astar.hpp"
#include "search/step_cost.hpp"

namespace quorvane {

FlowSweep::FlowSweep(const DenseGrid& grid, const MoveTable& moves)
    : grid_(grid),
      moves_(moves),
      cost_(grid.cellCount(), kUnreached),
      settled_(grid.cellCount(), 0),
      settledCells_(moves.openCellCount()),
      ring_(kRingSize),
      occupied_(kRingSize / kWordBits, 0) {}

void FlowSweep::reset() {
  // Every cell whose cost a run lowered was queued, and every queued cell is
  // settled before the queue runs dry.
  for (std::size_t k = 0; k < settledCount_; ++k) {
    cost_[settledCells_[k]] = kUnreached;
    settled_[settledCells_[k]] = 0;
  }
  settledCount_ = 0;
}

void FlowSweep::grow(Bucket& bucket) { bucket.cells.resize(std::max<std::size_t>(64, 2 * bucket.cells.size())); }

std::size_t FlowSweep::nextOccupied(std::size_t ring) const {
  // Scan the words from `ring` round the ring once.
  std::size_t word = ring / kWordBits;
  std::uint64_t bits = occupied_[word] & (~std::uint64_t{0} << (ring % kWordBits));
  for (std::size_t scanned = 0; scanned <= occupied_.size(); ++scanned) {
    if (bits != 0) return word * kWordBits + static_cast<std::size_t>(std::countr_zero(bits));
    word = (word + 1) % occupied_.size();
    bits = occupied_[word];
  }
  return kRingSize;
}

void FlowSweep::run(Point start, std::int32_t startFlow) {
  reset();
  if (grid_.inside(start)) {
    relax(static_cast<std::uint32_t>(grid_.indexOf(start)), 0.0);
  } else {
    // A listed point outside the rectangle: its moves into the rectangle are
    // priced here; nothing can move back onto it.
    for (const Point offset : kNeighbourOffsets) {
      const std::int64_t nx = std::int64_t{start.x} + offset.x;
      const std::int64_t ny = std::int64_t{start.y} + offset.y;
      if (nx < 0 || ny < 0 || nx > grid_.maxX() || ny > grid_.maxY()) continue;
      const Point n{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)};
      if (grid_.values()[grid_.indexOf(n)] == kBlockedCell) continue;
      relax(static_cast<std::uint32_t>(grid_.indexOf(n)), costFunction(start, n, startFlow));
    }
  }

  const double* const cost = cost_.data();
  std::uint8_t* const settled = settled_.data();
  std::ptrdiff_t delta[8];
  for (int d = 0; d < 8; ++d) delta[d] = moves_.delta(d);
  const auto& price = MoveTable::kMoveCost;
  std::uint32_t* const settledCells = settledCells_.data();
  std::size_t settledCount = 0;

  for (std::size_t ring = nextOccupied(0); ring != kRingSize; ring = nextOccupied(ring)) {
    Bucket& bucket = ring_[ring];
    // Steps from this bucket land in later buckets, so it does not grow
    // while it is drained.
    const std::uint32_t* const cells = bucket.cells.data();
    const std::size_t count = bucket.size;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint32_t cell = cells[k];
      if (settled[cell] != 0) continue;  // an outdated entry
      settled[cell] = 1;
      settledCells[settledCount++] = cell;
      const double here = cost[cell];
      const PackedMoves moves = moves_.at(cell);
      // Only the allowed moves: in a drift network half of them are blocked.
      for (unsigned allowed = MoveTable::allowedMask(moves); allowed != 0; allowed &= allowed - 1) {
        const int d = std::countr_zero(allowed);
        const double through = here + price[static_cast<std::size_t>(d)][MoveTable::classOf(moves, d)];
        relax(static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(cell) + delta[d]), through);
      }
    }
    bucket.size = 0;
    occupied_[ring / kWordBits] &= ~(std::uint64_t{1} << (ring % kWordBits));
  }
  settledCount_ = settledCount;
}

}  // namespace quorvane
