// Packing each cell's moves in one linear pass over the rectangle.
#include "search/move_table.hpp"

#include "grid/grid.hpp"
#include "search/astar.hpp"
#include "search/step_cost.hpp"

namespace quorvane {
namespace {

// Condenses the grid into one word per cell, built once in the constructor, so later changes to
// the grid do not show in it. A word holds each move's class, not its price; the price comes from
// kMoveCost by direction and class.
std::array<std::array<double, 4>, 8> buildMoveCosts() {
  std::array<std::array<double, 4>, 8> costs{};
  for (std::size_t d = 0; d < 8; ++d) {
    const bool diagonal = kNeighbourOffsets[d].x != 0 && kNeighbourOffsets[d].y != 0;
    for (std::uint8_t c = 0; c < 3; ++c) costs[d][c] = stepCostOf(static_cast<StepClass>(c), diagonal);
    // A two-bit class can read as 3, so this entry keeps such a lookup inside the array.
    costs[d][3] = 0.0;
  }
  return costs;
}

}  // namespace

const std::array<std::array<double, 4>, 8> MoveTable::kMoveCost = buildMoveCosts();

MoveTable::MoveTable(const DenseGrid& grid) : moves_(grid.cellCount(), 0) {
  const auto width = static_cast<std::ptrdiff_t>(grid.width());
  for (std::size_t d = 0; d < 8; ++d) {
    // With a width of 10, the offset (1, -1) gives -10 + 1 = -9.
    delta_[d] = kNeighbourOffsets[d].y * width + kNeighbourOffsets[d].x;
  }
  const auto values = grid.values();
  const std::int64_t maxX = grid.maxX();
  const std::int64_t maxY = grid.maxY();
  std::size_t cell = 0;
  for (std::int64_t y = 0; y <= maxY; ++y) {
    for (std::int64_t x = 0; x <= maxX; ++x, ++cell) {
      const std::int32_t flow = values[cell];
      if (flow == kBlockedCell) continue;  // never entered, so never left
      ++openCellCount_;
      PackedMoves packed = 0;
      for (int d = 0; d < 8; ++d) {
        const Point offset = kNeighbourOffsets[static_cast<std::size_t>(d)];
        const std::int64_t nx = x + offset.x;
        const std::int64_t ny = y + offset.y;
        // Tested on coordinates because an index would not reveal it: from x = 0, a step left
        // lands on the previous row's last cell.
        if (nx < 0 || ny < 0 || nx > maxX || ny > maxY) continue;
        if (values[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + delta_[static_cast<std::size_t>(d)])] ==
            kBlockedCell) {
          continue;
        }
        const auto stepClass = static_cast<PackedMoves>(classifyStep(offset.x, offset.y, flow));
        // Move 2 with class 1 sets bits 2 and 12, giving 0x1004. A disallowed move leaves its
        // class bits 0, the same as class 0, so the mask must be consulted first.
        packed |= (PackedMoves{1} << d) | (stepClass << (8 + 2 * d));
      }
      moves_[cell] = packed;
    }
  }
}

}  // namespace quorvane
