// snapToCells: the grid cells that map points fall in, refusing points off the grid or on rock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gis/map_points.hpp"
#include "grid/geo_reference.hpp"
#include "grid/point.hpp"

namespace quorvane {

// The cell holding each point (see cellContaining), in order. `cellValues`
// are the grid's cells, row-major from the bottom row (a DenseGrid's values,
// or a raster's cells as read), and `geo` places them on the map, so it must
// name geo.width * geo.height of them (std::invalid_argument if not).
// Throws InputError, naming the point's label and position, for a point
// outside the grid (with the grid's extent) or in a cell of rock.
std::vector<Point> snapToCells(const std::vector<MapPoint>& points, const GeoReference& geo,
                               std::span<const std::int32_t> cellValues);

}  // namespace quorvane
