// A grid's cells listed as the rows of a points file.
#include "grid/cell_grid.hpp"

#include "grid/cell.hpp"

namespace quorvane {

PointsFile listedPointsOf(const CellGrid& cells) {
  PointsFile points;
  // The bounds are inclusive: a width of 4 gives a maxX of 3.
  points.maxX = cells.width - 1;
  points.maxY = cells.height - 1;
  points.contentHash = cells.contentHash;
  points.angles = cells.angles;
  // Friction and elevation stay indexed by cell over the whole rectangle, not by row, as blocked
  // cells get no row.
  points.friction = cells.friction;
  points.elevation = cells.elevation;
  points.slope = cells.slope;
  points.cornerCutting = cells.cornerCutting;
  points.strayD8Values = cells.strayD8Values;
  const auto width = static_cast<std::size_t>(cells.width);
  for (std::size_t index = 0; index < cells.values.size(); ++index) {
    const std::int32_t value = cells.values[index];
    if (value == kBlockedCell) continue;
    // Undoes the row-major index: with width 4, index 6 is x = 2, y = 1.
    points.rows.push_back(
        PointRow{Point{static_cast<std::int32_t>(index % width), static_cast<std::int32_t>(index / width)}, value});
  }
  return points;
}

}  // namespace quorvane
