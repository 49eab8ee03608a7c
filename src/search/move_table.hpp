// MoveTable: for every cell of the rectangle, which of the eight moves are
// allowed and what each costs, packed so the sweep's inner loop reads one word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/dense_grid.hpp"

namespace quorvane {

// Bits 0..7: move d (in kNeighbourOffsets order) leads to an open cell inside
// the rectangle. Bits 8+2d..9+2d: the StepClass of move d under the cell's flow.
using PackedMoves = std::uint32_t;

class MoveTable {
 public:
  explicit MoveTable(const DenseGrid& grid);

  PackedMoves at(std::size_t cell) const { return moves_[cell]; }
  // Index difference of move d: neighbour = cell + delta(d).
  std::ptrdiff_t delta(int move) const { return delta_[static_cast<std::size_t>(move)]; }
  std::size_t cellCount() const { return moves_.size(); }
  // Cells that are not blocked.
  std::size_t openCellCount() const { return openCellCount_; }

  static unsigned allowedMask(PackedMoves m) { return m & 0xffu; }
  static unsigned classOf(PackedMoves m, int move) { return (m >> (8 + 2 * move)) & 3u; }

  // Price of move d in class c: costOf[d][c] (c = 3 is never used).
  static const std::array<std::array<double, 4>, 8> kMoveCost;

 private:
  std::vector<PackedMoves> moves_;
  std::size_t openCellCount_ = 0;
  std::array<std::ptrdiff_t, 8> delta_{};
};

}  // namespace quorvane
