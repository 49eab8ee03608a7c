// Loading the hash-map Grid straight from a points file.
#include "grid/grid.hpp"

namespace quorvane {

Grid readCSV(const std::string& path, std::int32_t& maxX, std::int32_t& maxY) {
  maxX = 0;
  maxY = 0;
  const PointsFile points = readPointsFile(path);
  maxX = points.maxX;
  maxY = points.maxY;
  return buildGrid(points);
}

}  // namespace quorvane
