// Grid: the cell map, a hash map from position to cell value, which the A*
// search reads, built from the dense rectangle.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "grid/point.hpp"

namespace quorvane {

// Every position of the rectangle (0,0)..(maxX,maxY) has an entry, blocked
// cells included; open points listed outside the rectangle have one too.
template <typename Hash>
using PointMap = std::unordered_map<Point, std::int32_t, Hash>;
using Grid = PointMap<PointHash>;

// The cell map of `grid`, keyed with `Hash`: PointHash for the all-pairs
// reference engine, PointMixHash for single queries on large grids.
template <typename Hash>
PointMap<Hash> buildCellMap(const DenseGrid& grid) {
  PointMap<Hash> cells;
  cells.reserve(grid.cellCount() + grid.openPoints().size());
  const auto values = grid.values();
  for (std::size_t index = 0; index < values.size(); ++index) cells.emplace(grid.pointAt(index), values[index]);
  for (std::size_t i = 0; i < grid.openPoints().size(); ++i) {
    if (!grid.inside(grid.openPoints()[i])) cells.emplace(grid.openPoints()[i], grid.openAngles()[i]);
  }
  return cells;
}

}  // namespace quorvane
