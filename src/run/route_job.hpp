// Finding routes: one least-cost route between two points over a raster's
// cells or a DenseGrid, or escape routes (each source's route to its
// cheapest target), with a SweepObserver told how it goes. The service under
// the program's route command, which prints or writes what it finds.
// Re-exports EscapeRoute for the front end.
#pragma once

#include <string>
#include <vector>

#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "run/escape_ends.hpp"
#include "run/grid_reading.hpp"
#include "run/point_text.hpp"
#include "run/sweep_observer.hpp"
#include "search/escape_routes.hpp"

namespace quorvane {

// The route's two ends as given: X,Y in `form`, or a file naming one point
// (see readCells).
struct RouteEnds {
  std::string from;
  std::string to;
  PointForm form = PointForm::kCells;
};

struct FoundRoute {
  Point from;
  Point to;
  // The cells in travel order, `from` first; empty when `to` cannot be
  // reached from `from`.
  std::vector<Point> path;
  double cost = -1.0;
  GeoReference geo;  // where the grid lies on the map
};

// The least-cost route from `ends.from` to `ends.to` on the grid at
// `pointsPath` (a points file or a raster) as `reading` reads it and prices
// its steps: over a raster's cells as read, or over the DenseGrid of
// anything else. Both points must be open points of it. Throws InputError
// otherwise, for a file of ends naming more than one point, for a bad file
// or for too little memory; Interrupted when the observer's stop flag is set
// while the grid is read.
FoundRoute findOneRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading,
                        SweepObserver& observer);

// The line "No route: (x,y) cannot be reached from (x,y)", without its end.
std::string noRouteText(Point from, Point to);

struct FoundEscapeRoutes {
  // Where the grid lies on the map, and whether a raster placed it there.
  GeoReference geo;
  bool fromRaster = false;
  EscapeEndCells ends;
  // Parallel to ends.sources.
  std::vector<EscapeRoute> routes;
};

// Every source's route to its cheapest target on the grid at `inputPath`,
// by one sweep toward the targets. Throws as findOneRoute does, for bad
// ends as readEscapeEnds does, and Interrupted when the observer's stop
// flag is set while the grid or the ends are read.
FoundEscapeRoutes findEscapeRoutesIn(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                                     SweepObserver& observer);

}  // namespace quorvane
