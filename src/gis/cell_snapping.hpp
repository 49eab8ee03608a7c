// snapToCells: the grid cells that map points fall in, refusing points off the grid or on rock.
#pragma once

#include <vector>

#include "gis/map_points.hpp"
#include "grid/dense_grid.hpp"
#include "grid/geo_reference.hpp"
#include "grid/point.hpp"

namespace quorvane {

// The cell holding each point (see cellContaining), in order. `geo` places
// `grid` on the map, so their sizes must agree (std::invalid_argument if not).
// Throws InputError, naming the point's label and position, for a point
// outside the grid or in a cell of rock.
std::vector<Point> snapToCells(const std::vector<MapPoint>& points, const GeoReference& geo, const DenseGrid& grid);

}  // namespace quorvane
