// Writing routes as lines on the map: a GeoPackage or GeoJSON file with one
// LineString feature per route through the centres of its cells.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "grid/geo_reference.hpp"
#include "grid/point.hpp"

namespace quorvane {

// Writes `cells` (in travel order) as one LineString through their centres in
// `geo`'s map coordinates and coordinate system, in a layer named "route"
// with the attributes cost (real) and cells (integer: the number of cells).
// GeoJSON is written as RFC 7946 has it: the lines reprojected to WGS 84
// longitude and latitude (7 decimals), and no crs member; for a grid with no
// coordinate system, in grid coordinates, with no crs member either.
// A route of one cell is written as a line from that centre to itself, so that
// the file holds a valid line. The format follows the name's ending (any case):
// ".gpkg" for GeoPackage, ".geojson" or ".json" for GeoJSON. The file replaces
// `path` atomically. Throws OutputError naming `path` for another ending or a
// failed write, and std::invalid_argument for an empty route.
void writeRouteLine(const std::string& path, const std::vector<Point>& cells, double cost, const GeoReference& geo);

// One of several routes written together: its cells in travel order, from
// its source to its target, and its cost; for a place's escapeways, the
// place's index and the route's rank (1 or 2).
struct RouteLine {
  std::vector<Point> cells;
  double cost = 0;
  // The names of its two ends (--name-field), written only when asked.
  std::string fromName{};
  std::string toName{};
  // -1 for a route of no place: the layer then has no place and rank fields.
  std::int32_t place = -1;
  std::int32_t rank = 0;
};

// How the from_x, from_y, to_x and to_y attributes name a route's two ends.
enum class EndCoordinates {
  kMapCoordinates,  // real: the map position of the end cell's centre
  kCellIndices,     // integer: the end cell's x and y
};

// Writes `routes` as writeRouteLine writes one, one feature each in their
// order, in a layer named "routes" with the attributes from_x, from_y, to_x,
// to_y (as `ends` says, in the grid's own coordinates even in GeoJSON), cost
// (real) and cells (integer), and when the first route has a place the
// integers place and rank first. The same endings,
// errors and atomic replacement as writeRouteLine; std::invalid_argument
// for no routes or an empty one.
// With `withNames`, the string attributes from_name and to_name follow.
void writeRouteLines(const std::string& path, std::span<const RouteLine> routes, const GeoReference& geo,
                     EndCoordinates ends, bool withNames = false);

}  // namespace quorvane
