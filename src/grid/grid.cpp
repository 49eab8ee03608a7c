// Loading the cell map straight from a points file.
#include "grid/grid.hpp"

#include "grid/points_file.hpp"

namespace quorvane {

Grid readCSV(const std::string& path, std::int32_t& maxX, std::int32_t& maxY) {
  maxX = 0;
  maxY = 0;
  const DenseGrid grid(readPointsFile(path));
  maxX = grid.maxX();
  maxY = grid.maxY();
  return buildCellMap<PointHash>(grid);
}

}  // namespace quorvane
