// findRoutesBetween: the grid and the points read with the observer's stop
// flag, the memory checked, and one surface from each point, the routes to
// the others walked back over it.
#include "run/routes_between.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "run/grid_input.hpp"
#include "run/memory_need.hpp"
#include "run/route_job.hpp"
#include "run/surface_job.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The grid at `inputPath` as `reading` reads it, a raster's cells not rock
// counted open (before a friction makes any rock) for the memory check.
GridCells readBetweenGrid(const std::string& inputPath, const GridReading& reading, SweepObserver& observer,
                          GridSize& size) {
  GridReading counted = reading;
  counted.checkCells = [&](const CellGrid& cells) {
    size = gridSizeOf(cells);
    size.openCells = static_cast<std::uint64_t>(
        std::count_if(cells.values.begin(), cells.values.end(), [](std::int32_t v) { return v != kBlockedCell; }));
  };
  const ObservedWait wait(observer);
  GridCells input = readGridCells(inputPath, wait.stop(), counted);
  if (wait.stopped()) throw Interrupted("interrupted while reading the points file; nothing was computed or written");
  if (!input.raster) size = gridSizeOf(input.listed->points);
  return input;
}

// The points `points` names on `grid`, each an open cell inside it; at least two.
std::vector<ListedCell> readBetweenPoints(const std::string& points, PointForm form, const DenseGrid& grid,
                                          const GeoReference& geo, const std::string& inputPath,
                                          SweepObserver& observer) {
  const ObservedWait wait(observer);
  std::vector<ListedCell> listed = readCells(PointsGiven{points, "--between", form, inputPath, "point"},
                                             PointsGrid{geo, grid.values(), grid.cells().placement}, wait.stop());
  if (wait.stopped()) throw Interrupted("interrupted while reading the points; nothing was computed or written");
  if (listed.size() < 2) {
    throw InputError("--between needs at least two points to route between; " + escapedText(points) + " names " +
                     std::to_string(listed.size()));
  }
  return listed;
}

// One sweep from each point, stopped once every point is settled, and the
// routes to the others walked back over it; each sweep's progress told to
// the observer; costs times `unit` once.
void routeEveryPair(const DenseGrid& grid, const GridReading& reading, double unit, FoundRoutesBetween& found,
                    SweepObserver& observer) {
  std::vector<Point> cells;
  cells.reserve(found.points.size());
  for (const ListedCell& point : found.points) cells.push_back(point.cell);
  SurfaceParts parts;
  parts.backlink = false;
  parts.allocation = false;
  parts.threads = 0;
  parts.stopAt = cells;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const ObservedSweep sweep(observer, grid.openPoints().size(), grid.cellCount());
    parts.progress = sweep.progress();
    const CostSurface surface =
        surfaceOnGrid(grid, {&cells[i], 1}, reading.prices, std::numeric_limits<double>::infinity(), parts);
    const std::int32_t flow = grid.values()[grid.indexOf(cells[i])];
    for (std::size_t j = 0; j < cells.size(); ++j) {
      if (j == i) continue;
      SearchResult route = routeOverSurface(grid, surface.cost, reading.prices, cells[i], flow, cells[j]);
      if (route.path.empty()) {
        ++found.unreached;
        continue;
      }
      // In map units: the cost in cells times the cell size, once.
      found.routes.push_back(PairRoute{i, j, std::move(route.path), route.cost > 0 ? route.cost * unit : route.cost});
    }
  }
}

}  // namespace

bool FoundRoutesBetween::named() const {
  return std::ranges::any_of(points, [](const ListedCell& point) { return !point.name.empty(); });
}

FoundRoutesBetween findRoutesBetween(const std::string& inputPath, const std::string& points, PointForm form,
                                     const GridReading& reading, SweepObserver& observer) {
  GridSize size;
  GridCells input = readBetweenGrid(inputPath, reading, observer, size);
  FoundRoutesBetween found;
  found.fromRaster = input.raster.has_value();
  found.geo = found.fromRaster ? input.raster->geo : std::move(input.listed->geo);
  const std::uint64_t need = escapeRoutesNeed(size);
  requireMemory(need, heldBytes(size, {.gis = found.fromRaster}), size, inputPath);
  try {
    // The grid holds all the sweeps need; the rows or cells read are not
    // kept beside it.
    const DenseGrid grid =
        found.fromRaster ? DenseGrid(*std::move(input.raster)) : DenseGrid(std::exchange(input.listed->points, {}));
    found.lattice = grid.cells().placement;
    found.points = readBetweenPoints(points, form, grid, found.geo, inputPath, observer);
    // Seconds on a timed run, map units under a cell size, else cells.
    const double unit = costUnitOf(reading, found.fromRaster ? &found.geo : nullptr, inputPath);
    routeEveryPair(grid, reading, unit, found, observer);
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, inputPath) + ", and this process could not get it");
  }
  return found;
}

}  // namespace quorvane
