// The route command: the least-cost route between two points, printed as
// text or written as a line on the map.
#pragma once

#include <ostream>
#include <string>

#include "grid/point.hpp"
#include "results/number_format.hpp"
#include "run/endpoints.hpp"
#include "run/grid_reading.hpp"

namespace quorvane {

// The route's two ends as given: X,Y in `form`, or a file naming one point
// (see readEndpoints).
struct RouteEnds {
  std::string from;
  std::string to;
  PointForm form = PointForm::kCells;
};

// Prints the least cost from `ends.from` to `ends.to` on the grid as `reading` reads it
// and prices its steps, and the points of
// the route, one "x,y" per line, or says that `to` cannot be reached.
// `pointsPath` is a points file or a raster. Both points must be open points
// of it. Throws InputError otherwise, for a file of ends naming more than one
// point, or for a bad file.
void printRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading, Precision precision,
                std::ostream& out);

// Writes the route as a LineString through the cells' map positions to
// `linePath` (.gpkg or .geojson) and says so on `out`. Throws InputError as
// printRoute does and also when `to` cannot be reached, so that no run ends
// well without its file; OutputError when the file cannot be written.
// Needs the GIS library installed.
void writeRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading,
                const std::string& linePath, std::ostream& out);

}  // namespace quorvane
