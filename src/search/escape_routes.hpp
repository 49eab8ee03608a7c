// findEscapeRoutes: every source's route to its cheapest target, all from one
// sweep toward the targets.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/point.hpp"
#include "search/cost_surface.hpp"
#include "search/step_price.hpp"

namespace quorvane {

// One source's route.
struct EscapeRoute {
  // The cells in travel order, the source first and its target last; empty
  // when no target can be reached from the source.
  std::vector<Point> cells;
  // The least cost from the source to any target, its steps' prices summed
  // from the target's end; +infinity when none can be reached.
  double cost = 0;
  // The index into the targets of the route's target (of targets equally
  // cheap to the last bit, the first listed); -1 when none can be reached.
  std::int32_t target = -1;
};

// The route of each of `sources`, in their order, to its cheapest of
// `targets` over `grid` with steps priced by `prices`: one sweep toward the
// targets gives every cell its cost and its first step on the way
// (surfaceToTargets), and each source's route follows those steps
// (escapeRoutesOver). A source that is itself a target has the route of that
// one cell, at cost 0. Sources and targets must be open cells inside the
// rectangle, and there must be a target (std::invalid_argument otherwise).
//
// The costs are sums in the other order from a sweep from the source's
// (the all-pairs run's): the same least route, its prices added from the far
// end, so equal to the last bit or a rounding apart.
//
// With `costs`, every cell's cost to the cheapest target is kept there too
// (the surface's, +infinity where there is none), for a caller that shows it.
std::vector<EscapeRoute> findEscapeRoutes(const DenseGrid& grid, std::span<const Point> sources,
                                          std::span<const Point> targets, const StepPrices& prices,
                                          std::vector<double>* costs = nullptr);

// The surface toward `targets` over `grid`, with its first steps and
// allocation, for callers that want every cell's cost as well as routes.
// Targets as findEscapeRoutes takes them (unchecked here beyond what
// computeCostSurface checks).
CostSurface surfaceToTargets(const DenseGrid& grid, std::span<const Point> targets, const StepPrices& prices);

// The route of each of `sources` over `surface`, swept toward `targets` on
// `grid` by surfaceToTargets; the sources open cells inside the rectangle.
// Throws std::logic_error when a walk ends elsewhere than at its target.
std::vector<EscapeRoute> escapeRoutesOver(const CostSurface& surface, const DenseGrid& grid,
                                          std::span<const Point> sources, std::span<const Point> targets);

}  // namespace quorvane
