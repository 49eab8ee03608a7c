// MoveTable: for every cell of the rectangle, which of the eight moves are
// allowed and what each costs, laid out for the sweep's inner loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/point.hpp"

namespace quorvane {

// Bits 0..7: move d (in kNeighbourOffsets order) leads to an open cell inside
// the rectangle. Bits 8+2d..9+2d: the StepClass of move d under the cell's flow.
using PackedMoves = std::uint32_t;

// The sweep works on the rectangle framed by one extra blocked cell on every
// side ("slots"), so that every cell has eight neighbours and the inner loop
// needs no bounds test: a blocked slot starts at cost 0, which no step can
// improve on.
class MoveTable {
 public:
  explicit MoveTable(const DenseGrid& grid);

  // Moves of the cell with DenseGrid index `cell`.
  PackedMoves at(std::size_t cell) const { return moves_[cell]; }
  std::size_t cellCount() const { return moves_.size(); }

  static unsigned allowedMask(PackedMoves m) { return m & 0xffu; }
  static unsigned classOf(PackedMoves m, int move) { return (m >> (8 + 2 * move)) & 3u; }

  // Price of move d in class c: kMoveCost[d][c] (c = 3 is never used).
  static const std::array<std::array<double, 4>, 8> kMoveCost;

  // The framed layout.
  std::size_t slotCount() const { return slotClasses_.size(); }
  std::size_t slotOf(Point p) const {
    return (static_cast<std::size_t>(p.y) + 1) * slotWidth_ + static_cast<std::size_t>(p.x) + 1;
  }
  std::size_t slotOfCell(std::size_t cell) const { return cell + slotWidth_ + 1 + 2 * (cell / cellWidth_); }
  // Slot difference of move d: neighbour = slot + slotDelta(d).
  std::ptrdiff_t slotDelta(int move) const { return slotDelta_[static_cast<std::size_t>(move)]; }
  // Step classes of the eight moves of a slot, two bits each (move d at bit 2d).
  const std::vector<std::uint16_t>& slotClasses() const { return slotClasses_; }
  // Cost every slot starts a sweep with: 0 for blocked ones, +infinity otherwise.
  const std::vector<double>& initialCosts() const { return initialCosts_; }

 private:
  std::vector<PackedMoves> moves_;
  std::size_t cellWidth_ = 1;
  std::size_t slotWidth_ = 3;
  std::vector<std::uint16_t> slotClasses_;
  std::vector<double> initialCosts_;
  std::array<std::ptrdiff_t, 8> slotDelta_{};
};

}  // namespace quorvane
