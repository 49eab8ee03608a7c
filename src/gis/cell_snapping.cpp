// Snapping map points to open cells.
#include "gis/cell_snapping.hpp"

#include <optional>
#include <stdexcept>

#include "grid/cell.hpp"
#include "system/error_types.hpp"

namespace quorvane {

// Places the points one by one and stops at the first that cannot be placed, so the caller gets
// one cell per point, repeats included, or an exception and no list.
std::vector<Point> snapToCells(const std::vector<MapPoint>& points, const GeoReference& geo,
                               std::span<const std::int32_t> cellValues) {
  // Both sides are tested first, since a negative one would become a huge unsigned factor in the
  // product.
  if (geo.width < 1 || geo.height < 1 ||
      static_cast<std::size_t>(geo.width) * static_cast<std::size_t>(geo.height) != cellValues.size()) {
    throw std::invalid_argument("snapToCells: the georeference does not match the grid's size");
  }
  std::vector<Point> cells;
  cells.reserve(points.size());
  for (const MapPoint& point : points) {
    const std::optional<Point> cell = cellContaining(geo, point.position);
    if (!cell) {
      throw InputError(point.label + ": the point " + mapPointText(point.position) +
                       " lies outside the grid, which covers " + extentText(geo));
    }
    // In a grid 10 wide, cell (3, 2) is at 2 * 10 + 3 = 23; the size check above keeps cells
    // within geo inside cellValues.
    const std::size_t index =
        static_cast<std::size_t>(cell->y) * static_cast<std::size_t>(geo.width) + static_cast<std::size_t>(cell->x);
    if (cellValues[index] == kBlockedCell) {
      throw InputError(point.label + ": the point " + mapPointText(point.position) + " falls on rock, in cell " +
                       pointText(*cell));
    }
    cells.push_back(*cell);
  }
  return cells;
}

}  // namespace quorvane
