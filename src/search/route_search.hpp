// findRoute: the least-cost route between two points, for the commands that
// ask for one route rather than every pair: one sweep from the source, stopped
// once the target is settled, and the route walked back over its costs.
#pragma once

#include <cstdint>
#include <span>

#include "grid/dense_grid.hpp"
#include "grid/point.hpp"
#include "search/astar.hpp"
#include "search/cost_surface.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_graph.hpp"
#include "search/step_price.hpp"
#include "search/sweep_progress.hpp"

namespace quorvane {

// How a route's one sweep runs.
struct RouteSweep {
  // Threads that build a cell sweep's words (0: one per CPU this process may use).
  unsigned threads = 1;
  // When given: told how many cells the sweep has settled, every few thousand.
  const SweepProgress* progress = nullptr;
};

// The route from `from` to `to` over `grid` with its steps priced by
// `prices`: the positions from source to target inclusive, each step one of
// the eight moves onto an open cell of the rectangle, and its cost, the sum of
// the steps' prices added in path order. An empty path and cost -1 when `to`
// cannot be reached; the path {from} and cost 0 when `to` is `from`. `from`
// must be an open point of `grid`, possibly outside the rectangle.
//
// The cost is the sweep's, the one the all-pairs run and the cost surfaces
// give: the least such double sum over every route. The reference A* gives
// the same double, except where routes that tie in real arithmetic round
// apart and it returns a sum a few ulps above.
//
// Where several routes cost that least, the one taken is walked back from the
// target by one rule: at each cell, of the steps into it whose cell before,
// with that cell's cost plus the step's price, gives this cell's cost to the
// last bit, the first in kNeighbourOffsets order. That is the rule of the cost
// surfaces' backlinks, so the route is the one their backlinks trace from the
// target; the reference A* may take another route of the same cost.
//
// Wherever cellSweepCovers the grid's rules, the sweep is one CellSweep
// over the rectangle's cells, with no step graph; elsewhere the step graph's.
SearchResult findRoute(const DenseGrid& grid, Point from, Point to, const StepPrices& prices,
                       const RouteSweep& sweep = {});

// The same over the rectangle `cells`, read by its rules, by one CellSweep, from `from` with flow `fromFlow`: an open
// cell of the rectangle, or a point outside it, which can be left but never entered.
SearchResult findRouteOverCells(const SurfaceCells& cells, Point from, std::int32_t fromFlow, Point to,
                                const StepPrices& prices, const RouteSweep& sweep = {});

// The same over `graph`, a step graph of `grid` built once for several
// routes, from `from`, whose flow is `fromFlow`.
SearchResult findRoute(const DenseGrid& grid, const StepGraph& graph, Point from, std::int32_t fromFlow, Point to,
                       const SweepProgress* progress = nullptr);

// The route to `to` walked back by that rule over the costs of `sweep`, whose
// last run went from `from` (flow `fromFlow`) at `prices` and either settled
// `to` or ended without reaching it. For a caller that swept from the source
// for more than one route.
SearchResult walkRouteBack(const DenseGrid& grid, const FlowSweep& sweep, const StepPrices& prices, Point from,
                           std::int32_t fromFlow, Point to);
// The same walk over `costs`, one per cell of `grid` (+infinity where there
// is none), a cost surface's from `from` (flow `fromFlow`) at `prices`, as
// computeCostSurfaceFrom gives it: for a caller that wants every cell's cost
// and a route, from one sweep.
SearchResult walkRouteBack(const DenseGrid& grid, std::span<const double> costs, const StepPrices& prices, Point from,
                           std::int32_t fromFlow, Point to);

}  // namespace quorvane
