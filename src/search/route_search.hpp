// findRoute: the least-cost route between two points, for the commands that
// ask for one route rather than every pair.
#pragma once

#include "grid/dense_grid.hpp"
#include "grid/point.hpp"
#include "search/astar.hpp"
#include "search/step_price.hpp"

namespace quorvane {

// A* from `from` to `to` over `grid` with its steps priced by `prices`; its
// cell map is keyed with a fully mixing hash, which finds the same route as
// the all-pairs one does and stays fast on large grids. `from` must be an
// open point of `grid`.
SearchResult findRoute(const DenseGrid& grid, Point from, Point to, const StepPrices& prices);

}  // namespace quorvane
