// One route by A* over a mixing-hash cell map.
#include "search/route_search.hpp"

#include "grid/grid.hpp"

namespace quorvane {

SearchResult findRoute(const DenseGrid& grid, Point from, Point to, const StepPrices& prices) {
  return aStar(from, to, grid.maxX(), grid.maxY(), buildCellMap<PointMixHash>(grid), CostFunction{prices});
}

}  // namespace quorvane
