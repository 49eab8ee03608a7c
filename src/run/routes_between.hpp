// Routes between listed points (route --between): the least-cost route of
// every ordered pair of them, from one surface swept from each point with
// the routes to the others walked back over it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "run/grid_reading.hpp"
#include "run/point_text.hpp"
#include "run/read_cells.hpp"
#include "run/sweep_observer.hpp"

namespace quorvane {

// The route of one ordered pair of the points: `from` and `to` their
// indices in the list, `cells` in travel order (from first), `cost` in map
// units (GridReading::costUnit).
struct PairRoute {
  std::size_t from = 0;
  std::size_t to = 0;
  std::vector<Point> cells;
  double cost = 0;
};

struct FoundRoutesBetween {
  // Where the grid lies on the map, and whether a raster placed it there.
  GeoReference geo;
  bool fromRaster = false;
  // A points file's lattice (--cell-size, --origin); the standard one else.
  CellPlacement lattice{};
  // The points as listed, each with its name where the list names it.
  std::vector<ListedCell> points;
  // Every pair (i, j), i != j, whose j can be reached from i, in i-major
  // order.
  std::vector<PairRoute> routes;
  // The ordered pairs left out: j cannot be reached from i.
  std::size_t unreached = 0;

  // Whether the list names any of its points (a name column or field).
  bool named() const;
};

// The routes between every ordered pair of the points `points` names (an
// X,Y in `form` or a file, see readCells) on the grid at `inputPath` as
// `reading` reads it and prices its steps, by one sweep from each point.
// Each point must be an open cell inside the rectangle, and there must be at
// least two. Throws InputError for those, a bad file or too little memory
// (naming the file and line of a listed point); Interrupted when the
// observer's stop flag is set while an input is read or between sweeps.
FoundRoutesBetween findRoutesBetween(const std::string& inputPath, const std::string& points, PointForm form,
                                     const GridReading& reading, SweepObserver& observer);

}  // namespace quorvane
