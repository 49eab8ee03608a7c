// The bucket-queue sweep.
#include "search/flow_sweep.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "search/astar.hpp"
#include "search/step_cost.hpp"

namespace quorvane {

FlowSweep::FlowSweep(const DenseGrid& grid, const MoveTable& moves)
    : grid_(grid),
      moves_(moves),
      cost_(grid.cellCount(), kUnreached),
      settled_(grid.cellCount(), 0),
      ring_(kRingSize),
      occupied_(kRingSize / kWordBits, 0) {}

void FlowSweep::reset() {
  std::fill(cost_.begin(), cost_.end(), kUnreached);
  std::fill(settled_.begin(), settled_.end(), std::uint8_t{0});
  settledCount_ = 0;
}

void FlowSweep::push(std::uint32_t cell, double cost) {
  const std::size_t slot = static_cast<std::size_t>(static_cast<std::uint64_t>(cost)) & kRingMask;
  ring_[slot].push_back(cell);
  occupied_[slot / kWordBits] |= std::uint64_t{1} << (slot % kWordBits);
}

std::size_t FlowSweep::nextOccupied(std::size_t slot) const {
  // Scan the words from `slot` round the ring once.
  std::size_t word = slot / kWordBits;
  std::uint64_t bits = occupied_[word] & (~std::uint64_t{0} << (slot % kWordBits));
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
    const auto cell = static_cast<std::uint32_t>(grid_.indexOf(start));
    cost_[cell] = 0.0;
    push(cell, 0.0);
  } else {
    // A listed point outside the rectangle: its moves into the rectangle are
    // priced here; nothing can move back onto it.
    for (const Point offset : kNeighbourOffsets) {
      const std::int64_t nx = std::int64_t{start.x} + offset.x;
      const std::int64_t ny = std::int64_t{start.y} + offset.y;
      if (nx < 0 || ny < 0 || nx > grid_.maxX() || ny > grid_.maxY()) continue;
      const Point n{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)};
      if (grid_.values()[grid_.indexOf(n)] == kBlockedCell) continue;
      const auto cell = static_cast<std::uint32_t>(grid_.indexOf(n));
      const double c = costFunction(start, n, startFlow);
      if (c < cost_[cell]) {
        cost_[cell] = c;
        push(cell, c);
      }
    }
  }

  double* const cost = cost_.data();
  std::uint8_t* const settled = settled_.data();
  std::ptrdiff_t delta[8];
  for (int d = 0; d < 8; ++d) delta[d] = moves_.delta(d);
  std::size_t settledCount = 0;

  for (std::size_t slot = nextOccupied(0); slot != kRingSize; slot = nextOccupied(slot)) {
    std::vector<std::uint32_t>& bucket = ring_[slot];
    // Steps from this bucket land in later slots, so it does not grow while
    // it is drained.
    for (const std::uint32_t cell : bucket) {
      if (settled[cell] != 0) continue;
      settled[cell] = 1;
      ++settledCount;
      const double here = cost[cell];
      const PackedMoves packed = moves_.at(cell);
      for (unsigned mask = MoveTable::allowedMask(packed); mask != 0; mask &= mask - 1) {
        const int move = std::countr_zero(mask);
        const double through = here + MoveTable::kMoveCost[static_cast<std::size_t>(move)][MoveTable::classOf(packed, move)];
        const auto next = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(cell) + delta[move]);
        if (through < cost[next]) {
          cost[next] = through;
          push(next, through);
        }
      }
    }
    bucket.clear();
    occupied_[slot / kWordBits] &= ~(std::uint64_t{1} << (slot % kWordBits));
  }
  settledCount_ = settledCount;
}

}  // namespace quorvane
