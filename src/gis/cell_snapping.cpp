// Snapping map points to open cells.
#include "gis/cell_snapping.hpp"

#include <optional>
#include <stdexcept>

#include "grid/grid.hpp"
#include "system/error_types.hpp"

namespace quorvane {

std::vector<Point> snapToCells(const std::vector<MapPoint>& points, const GeoReference& geo, const DenseGrid& grid) {
  if (geo.width < 1 || geo.height < 1 || static_cast<std::size_t>(geo.width) != grid.width() ||
      static_cast<std::size_t>(geo.height) != grid.height()) {
    throw std::invalid_argument("snapToCells: the georeference does not match the grid's size");
  }
  std::vector<Point> cells;
  cells.reserve(points.size());
  for (const MapPoint& point : points) {
    const std::optional<Point> cell = cellContaining(geo, point.position);
    if (!cell) throw InputError(point.label + ": the point " + mapPointText(point.position) + " lies outside the grid");
    if (grid.values()[grid.indexOf(*cell)] == kBlockedCell) {
      throw InputError(point.label + ": the point " + mapPointText(point.position) + " falls on rock, in cell " +
                       pointText(*cell));
    }
    cells.push_back(*cell);
  }
  return cells;
}

}  // namespace quorvane
