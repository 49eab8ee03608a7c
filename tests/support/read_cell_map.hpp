// readCSV: a points file loaded straight into the hash-map cell map, for the
// tests that check the map and the A* search over it.
#pragma once

#include <cstdint>
#include <string>

#include "grid/dense_grid.hpp"
#include "grid/grid.hpp"
#include "grid/points_file.hpp"

namespace quorvane {

// Reads the points file at `path` into a Grid and sets maxX and maxY to the
// largest x and y listed (0 when none is positive).
// Throws InputError as readPointsFile does.
inline Grid readCSV(const std::string& path, std::int32_t& maxX, std::int32_t& maxY) {
  maxX = 0;
  maxY = 0;
  const DenseGrid grid(readPointsFile(path));
  maxX = grid.maxX();
  maxY = grid.maxY();
  return buildCellMap<PointHash>(grid);
}

}  // namespace quorvane
