// Writing a route as a line on the map: a GeoPackage or GeoJSON file with one
// LineString feature through the centres of its cells.
#pragma once

#include <string>
#include <vector>

#include "grid/geo_reference.hpp"
#include "grid/point.hpp"

namespace quorvane {

// Writes `cells` (in travel order) as one LineString through their centres in
// `geo`'s map coordinates and coordinate system, in a layer named "route"
// with the attributes cost (real) and cells (integer: the number of cells).
// A route of one cell is written as a line from that centre to itself, so that
// the file holds a valid line. The format follows the name's ending (any case):
// ".gpkg" for GeoPackage, ".geojson" or ".json" for GeoJSON. The file replaces
// `path` atomically. Throws OutputError naming `path` for another ending or a
// failed write, and std::invalid_argument for an empty route.
void writeRouteLine(const std::string& path, const std::vector<Point>& cells, double cost, const GeoReference& geo);

}  // namespace quorvane
