// Grid: the map from position to cell value that the A* search reads, and its loader.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "grid/point.hpp"
#include "grid/points_file.hpp"

namespace quorvane {

// Cell value of a blocked cell: no path may enter it and it is not an open
// point. Any other value is the flow angle of the cell in whole degrees, so a
// flow angle of exactly 1 degree also blocks a cell.
inline constexpr std::int32_t kBlockedCell = 1;

// Every position of the rectangle (0,0)..(maxX,maxY) has an entry once loaded;
// listed positions with a negative coordinate have one too.
template <typename Hash>
using PointMap = std::unordered_map<Point, std::int32_t, Hash>;
using Grid = PointMap<PointHash>;

// Builds the map from parsed rows: rows in file order (a later row for the same
// position wins), then every unlisted position of the rectangle as blocked.
template <typename Hash>
PointMap<Hash> buildPointMap(const PointsFile& points) {
  PointMap<Hash> grid;
  const auto width = static_cast<std::size_t>(points.maxX) + 1;
  const auto height = static_cast<std::size_t>(points.maxY) + 1;
  grid.reserve(width * height + points.rows.size());
  for (const PointRow& row : points.rows) grid.insert_or_assign(row.position, row.value);
  for (std::int32_t x = 0; x <= points.maxX; ++x) {
    for (std::int32_t y = 0; y <= points.maxY; ++y) grid.try_emplace(Point{x, y}, kBlockedCell);
  }
  return grid;
}

inline Grid buildGrid(const PointsFile& points) { return buildPointMap<PointHash>(points); }

// Reads the points file at `path` into a Grid and sets maxX and maxY to the
// largest x and y listed (0 when none is positive).
// Throws InputError as readPointsFile does.
Grid readCSV(const std::string& path, std::int32_t& maxX, std::int32_t& maxY);

}  // namespace quorvane
