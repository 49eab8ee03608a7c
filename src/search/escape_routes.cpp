// Escape routes: one cost surface toward the targets, and a walk from each source.
#include "search/escape_routes.hpp"

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "grid/cell.hpp"
#include "grid/open_points.hpp"
#include "search/route_walk.hpp"
#include "search/sweep_direction.hpp"

namespace quorvane {
namespace {

void requireOpenInside(const DenseGrid& grid, Point p, const char* role) {
  if (!openCellIndex(grid.values(), grid.width(), p)) {
    throw std::invalid_argument(std::string("findEscapeRoutes: ") + role + " " + pointText(p) +
                                " is no open cell of the rectangle");
  }
}

}  // namespace

std::vector<EscapeRoute> findEscapeRoutes(const DenseGrid& grid, std::span<const Point> sources,
                                          std::span<const Point> targets, const StepPrices& prices,
                                          std::vector<double>* costs) {
  if (targets.empty()) throw std::invalid_argument("findEscapeRoutes: no targets");
  // An empty source list passes: the sweep still runs, `costs` is still filled, and the result is
  // empty.
  for (const Point source : sources) requireOpenInside(grid, source, "source");
  for (const Point target : targets) requireOpenInside(grid, target, "target");
  CostSurface surface = surfaceToTargets(grid, targets, prices);
  std::vector<EscapeRoute> routes = escapeRoutesOver(surface, grid, sources, targets);
  // Moved out only after the walks, because escapeRoutesOver reads surface.cost for each route. If
  // anything above throws, the caller's vector is left as it was.
  if (costs != nullptr) *costs = std::move(surface.cost);
  return routes;
}

CostSurface surfaceToTargets(const DenseGrid& grid, std::span<const Point> targets, const StepPrices& prices) {
  SurfaceParts parts;
  parts.direction = SweepDirection::kToTargets;
  parts.threads = 0;
  // The cell sweep wherever it covers the grid's rules, which needs no graph.
  return computeCostSurface(grid, targets, prices, std::numeric_limits<double>::infinity(), parts);
}

std::vector<EscapeRoute> escapeRoutesOver(const CostSurface& surface, const DenseGrid& grid,
                                          std::span<const Point> sources, std::span<const Point> targets) {
  std::vector<EscapeRoute> routes(sources.size());
  for (std::size_t k = 0; k < sources.size(); ++k) {
    EscapeRoute& route = routes[k];
    route.cells = walkFirstSteps(surface, grid.width(), sources[k]);
    if (route.cells.empty()) {
      // A route's cost starts at 0, which would read as a source standing on a target, so it is
      // set here; `target` already starts at -1.
      route.cost = std::numeric_limits<double>::infinity();
      continue;
    }
    route.cost = surface.cost[grid.indexOf(sources[k])];
    // The allocation is read at the walk's last cell, not at the source, so the check below tests
    // where the walk really ended. With targets {A, B} and a walk ending on B, an allocation of 1
    // passes and 0 throws.
    route.target = surface.allocation[grid.indexOf(route.cells.back())];
    // The order matters: a negative index is caught before the cast would make it huge, and the
    // range is checked before targets is indexed.
    if (route.target < 0 || static_cast<std::size_t>(route.target) >= targets.size() ||
        targets[static_cast<std::size_t>(route.target)] != route.cells.back()) {
      throw std::logic_error("findEscapeRoutes: the route from " + pointText(sources[k]) + " ends at " +
                             pointText(route.cells.back()) + ", which is not its target");
    }
  }
  return routes;
}

}  // namespace quorvane
