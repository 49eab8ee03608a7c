// findOneRoute and findEscapeRoutesIn: the grid and the ends read with the
// observer's stop flag, the memory checked, and the search.
#include "run/route_job.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "grid/cell.hpp"
#include "grid/cell_grid.hpp"
#include "grid/dense_grid.hpp"
#include "grid/open_points.hpp"
#include "run/grid_input.hpp"
#include "run/memory_need.hpp"
#include "run/read_cells.hpp"
#include "search/cell_rules.hpp"
#include "search/route_search.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// The grid as `read` (readGridCells or readGridInput) reads it, with the
// observer's stop flag while it waits (for the writer of a FIFO named as the
// points file, say) or reads.
template <typename Read>
auto readObserved(const Read& read, const std::string& pointsPath, const GridReading& reading,
                  SweepObserver& observer) {
  const ObservedWait wait(observer);
  auto input = read(pointsPath, wait.stop(), reading);
  if (wait.stopped()) {
    throw Interrupted("interrupted while reading the points file; nothing was computed or written");
  }
  return input;
}

// The flow of `p` on a raster's cells, refused as DenseGrid::requireOpen
// refuses a point that is not open.
std::int32_t openFlowOf(const CellGrid& raster, Point p, const std::string& pointsPath) {
  const auto width = static_cast<std::size_t>(raster.width);
  const std::optional<std::size_t> cell = openCellIndex(raster.values, width, p);
  if (!cell) throw InputError(notOpenPointText(p, raster.values, width, pointsPath));
  return raster.values[*cell];
}

// The two ends as cells of the grid `onGrid`, each checked by `requireOpen`
// (which throws InputError naming the cell), an error prefixed with where a
// file names the cell.
template <typename RequireOpen>
std::pair<Point, Point> routeEndsOn(const PointsGrid& onGrid, const RouteEnds& ends, const RequireOpen& requireOpen) {
  Point cells[2];
  for (int end = 0; end < 2; ++end) {
    const std::string& given = end == 0 ? ends.from : ends.to;
    const char* option = end == 0 ? "FROM" : "TO";
    const std::vector<ListedCell> listed = readCells(PointsGiven{given, option, ends.form, ""}, onGrid);
    cells[end] = soleEndpoint(listed, given, option);
    try {
      requireOpen(cells[end]);
    } catch (const InputError& error) {
      throw InputError(endpointPrefix(listed.front()) + error.what());
    }
  }
  return {cells[0], cells[1]};
}

void takeSearch(FoundRoute& found, SearchResult&& route) {
  found.path = std::move(route.path);
  found.cost = route.cost;
}

// The route over a raster's cells as read (their memory checked as read).
FoundRoute routeOverRaster(const CellGrid& raster, const std::string& pointsPath, const RouteEnds& ends,
                           const GridReading& reading, SweepObserver& observer) {
  FoundRoute found;
  const auto [from, to] =
      routeEndsOn(PointsGrid{raster.geo, raster.values}, ends, [&](Point p) { openFlowOf(raster, p, pointsPath); });
  found.from = from;
  found.to = to;
  const std::int32_t fromFlow = openFlowOf(raster, from, pointsPath);
  const ObservedSweep sweep(observer, raster.values.size(), raster.values.size());
  if (!cellSweepCovers(CellRules::of(raster).rules)) {
    // Slopes: priced move by move by the step graph, over the cells as a grid.
    takeSearch(found, routeOnGrid(DenseGrid(raster), from, to, reading.prices, 0, sweep.progress()));
  } else {
    takeSearch(found, findRouteOverCells(SurfaceCells::of(raster), from, fromFlow, to, reading.prices,
                                         RouteSweep{0, sweep.progress()}));
  }
  found.geo = raster.geo;
  return found;
}

// The route over the DenseGrid of the points read.
FoundRoute routeOverGrid(GridInput& listed, const std::string& pointsPath, const RouteEnds& ends,
                         const GridReading& reading, SweepObserver& observer) {
  FoundRoute found;
  found.geo = std::move(listed.geo);
  const DenseGrid grid(listed.points);
  listed.points = PointsFile();  // the grid holds all the route needs
  const auto [from, to] = routeEndsOn(PointsGrid{found.geo, grid.values(), grid.cells().placement}, ends,
                                      [&](Point p) { grid.requireOpen(p, pointsPath); });
  found.from = from;
  found.to = to;
  const ObservedSweep sweep(observer, grid.openPoints().size(), grid.cellCount());
  takeSearch(found, routeOnGrid(grid, from, to, reading.prices, 0, sweep.progress()));
  found.lattice = grid.cells().placement;
  return found;
}

}  // namespace

SearchResult routeOnGrid(const DenseGrid& grid, Point from, Point to, const StepPrices& prices, unsigned threads,
                         const SweepProgress* progress) {
  // findRoute picks the sweep: the cell sweep wherever it covers the rules.
  return findRoute(grid, from, to, prices, RouteSweep{threads, progress});
}

SearchResult routeOverSurface(const DenseGrid& grid, std::span<const double> costs, const StepPrices& prices,
                              Point from, std::int32_t fromFlow, Point to) {
  return walkRouteBack(grid, costs, prices, from, fromFlow, to);
}

std::vector<EscapeRoute> escapeRoutesOnGrid(const DenseGrid& grid, std::span<const Point> sources,
                                            std::span<const Point> targets, const StepPrices& prices,
                                            std::vector<double>* costs) {
  return findEscapeRoutes(grid, sources, targets, prices, costs);
}

std::string noRouteText(Point from, Point to) {
  return "No route: " + pointText(to) + " cannot be reached from " + pointText(from);
}

FoundRoute findOneRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading,
                        SweepObserver& observer) {
  GridSize size;
  std::uint64_t need = 0;
  // A points file, or a raster's cells: checked before a friction is read
  // onto them.
  GridReading checked = reading;
  const bool friction = reading.mayHaveFriction();
  checked.checkMemory = [&](const PointsFile& points) {
    size = gridSizeOf(points);
    need = routeNeed(size, listedRouteGrid(reading.stepRules()), friction);
    requireMemory(need, heldBytes(size, {}), size, pointsPath);
  };
  checked.checkCells = [&](const CellGrid& cells) {
    size = gridSizeOf(cells);
    need = routeNeed(size, RouteGrid::kRasterCells, friction);
    requireMemory(need, heldBytes(size, {.gis = true, .rasterCells = true}), size, pointsPath);
  };
  GridCells input = readObserved(readGridCells, pointsPath, checked, observer);
  const double unit = costUnitOf(reading, input.raster ? &input.raster->geo : nullptr, pointsPath);
  try {
    FoundRoute found = input.raster ? routeOverRaster(*input.raster, pointsPath, ends, reading, observer)
                                    : routeOverGrid(*input.listed, pointsPath, ends, reading, observer);
    // In map units: the cost in cells times the cell size, once.
    if (found.cost > 0) found.cost *= unit;
    return found;
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, pointsPath) + ", and this process could not get it");
  }
}

FoundEscapeRoutes findEscapeRoutesIn(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                                     SweepObserver& observer) {
  // A raster's size as read, its cells not rock counted open before a
  // friction makes any rock, as a points file's listed rows are.
  GridSize size;
  GridReading counted = reading;
  counted.checkCells = [&](const CellGrid& cells) {
    size = gridSizeOf(cells);
    size.openCells = static_cast<std::uint64_t>(
        std::count_if(cells.values.begin(), cells.values.end(), [](std::int32_t v) { return v != kBlockedCell; }));
  };
  GridCells input = readObserved(readGridCells, inputPath, counted, observer);
  const bool fromRaster = input.raster.has_value();
  const double unit = costUnitOf(reading, fromRaster ? &input.raster->geo : nullptr, inputPath);
  FoundEscapeRoutes found{fromRaster ? input.raster->geo : std::move(input.listed->geo), fromRaster, {}, {}, {}};
  if (!fromRaster) size = gridSizeOf(input.listed->points);
  const std::uint64_t need = escapeRoutesNeed(size);
  requireMemory(need, heldBytes(size, {.gis = fromRaster}), size, inputPath);
  try {
    // The grid holds all the sweep needs; the rows or cells read are not
    // kept beside it.
    const DenseGrid grid =
        fromRaster ? DenseGrid(*std::move(input.raster)) : DenseGrid(std::exchange(input.listed->points, {}));
    std::vector<Point> sources;
    found.ends = readEscapeEndsObserved(ends, grid, found.geo, inputPath, observer, "the sources and targets", sources);
    found.routes = escapeRoutesOnGrid(grid, sources, found.ends.targets, reading.prices);
    found.lattice = grid.cells().placement;
    for (EscapeRoute& route : found.routes) {
      if (route.cost > 0) route.cost *= unit;
    }
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, inputPath) + ", and this process could not get it");
  }
  return found;
}

}  // namespace quorvane
