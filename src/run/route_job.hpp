// Finding routes: one least-cost route between two points over a raster's
// cells or a DenseGrid, or escape routes (each source's route to its
// cheapest target), with a SweepObserver told how it goes. The service under
// the program's route command, which prints or writes what it finds, and
// (over a DenseGrid already built) of the Python module's routes and the
// pictures'. Re-exports SearchResult, EscapeRoute and the cost surface's
// types for the front ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "run/escape_ends.hpp"
#include "run/grid_reading.hpp"
#include "run/point_text.hpp"
#include "run/sweep_observer.hpp"
#include "search/astar.hpp"
#include "search/escape_routes.hpp"
#include "search/step_price.hpp"
#include "search/sweep_progress.hpp"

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
  // A points file's lattice (--cell-size, --origin); the standard one else.
  CellPlacement lattice{};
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

// The least-cost route from `from` to `to` over `grid` at `prices`, by one
// sweep stopped once `to` is settled (`threads` build a cell sweep's words,
// 0: one per CPU; `progress`, when given, told the cells settled): the path
// from `from` to `to` inclusive and its cost, an empty path and cost -1 when
// `to` cannot be reached. `from` must be an open point of `grid`, possibly
// outside the rectangle; the route findOneRoute finds on a points file.
SearchResult routeOnGrid(const DenseGrid& grid, Point from, Point to, const StepPrices& prices, unsigned threads = 1,
                         const SweepProgress* progress = nullptr);

// The route to `to` walked back over `costs`, the surface surfaceOnGrid
// gives from the one start `from` (flow `fromFlow`) at `prices`: the route
// routeOnGrid finds, for a caller that shows every cell's cost as well.
SearchResult routeOverSurface(const DenseGrid& grid, std::span<const double> costs, const StepPrices& prices,
                              Point from, std::int32_t fromFlow, Point to);

// The route of each of `sources` to its cheapest of `targets` over `grid`
// at `prices`, by one sweep toward the targets (sources and targets open
// cells inside the rectangle, at least one target); with `costs`, every
// cell's cost to the cheapest target kept there too. What
// findEscapeRoutesIn finds once it has read the grid and the ends.
std::vector<EscapeRoute> escapeRoutesOnGrid(const DenseGrid& grid, std::span<const Point> sources,
                                            std::span<const Point> targets, const StepPrices& prices,
                                            std::vector<double>* costs = nullptr);

// The line "No route: (x,y) cannot be reached from (x,y)", without its end.
std::string noRouteText(Point from, Point to);

struct FoundEscapeRoutes {
  // Where the grid lies on the map, and whether a raster placed it there.
  GeoReference geo;
  bool fromRaster = false;
  // A points file's lattice (--cell-size, --origin); the standard one else.
  CellPlacement lattice{};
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
