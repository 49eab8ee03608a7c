// Building the hash-map Grid from parsed rows.
#include "grid/grid.hpp"

namespace quorvane {

Grid buildGrid(const PointsFile& points) {
  Grid grid;
  const auto width = static_cast<std::size_t>(points.maxX) + 1;
  const auto height = static_cast<std::size_t>(points.maxY) + 1;
  grid.reserve(width * height + points.rows.size());
  for (const PointRow& row : points.rows) grid.insert_or_assign(row.position, row.value);
  for (std::int32_t x = 0; x <= points.maxX; ++x) {
    for (std::int32_t y = 0; y <= points.maxY; ++y) grid.try_emplace(Point{x, y}, kBlockedCell);
  }
  return grid;
}

Grid readCSV(const std::string& path, std::int32_t& maxX, std::int32_t& maxY) {
  maxX = 0;
  maxY = 0;
  const PointsFile points = readPointsFile(path);
  maxX = points.maxX;
  maxY = points.maxY;
  return buildGrid(points);
}

}  // namespace quorvane
