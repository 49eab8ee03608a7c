// One route: a sweep from the source that stops once the target is settled,
// then the steps found again from its costs, target first.
#include "search/route_search.hpp"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <vector>

#include "grid/cell.hpp"
#include "search/step_cost.hpp"

namespace quorvane {
namespace {

// The flow of the open point `open`, inside the rectangle or not; the sweep
// would seed a blocked source as a node it does not have.
std::int32_t flowOf(const DenseGrid& grid, Point open) {
  if (grid.inside(open)) {
    const std::int32_t flow = grid.values()[grid.indexOf(open)];
    if (flow != kBlockedCell) return flow;
  } else {
    const auto& points = grid.openPoints();
    const auto found = std::find(points.begin(), points.end(), open);
    if (found != points.end()) return grid.openAngles()[static_cast<std::size_t>(found - points.begin())];
  }
  throw std::invalid_argument("a route must start at an open point");
}

}  // namespace

SearchResult findRoute(const DenseGrid& grid, Point from, Point to, const StepPrices& prices) {
  if (from == to) return SearchResult{{from}, 0.0};
  const std::int32_t fromFlow = flowOf(grid, from);
  const StepGraph graph(grid, prices);
  return findRoute(grid, graph, from, fromFlow, to);
}

SearchResult findRoute(const DenseGrid& grid, const StepGraph& graph, Point from, std::int32_t fromFlow, Point to) {
  if (from == to) return SearchResult{{from}, 0.0};
  assert(!grid.inside(from) || graph.nodeOf(grid.indexOf(from)) != StepGraph::kNoNode);
  // Nothing enters a cell outside the rectangle or a blocked one.
  if (!grid.inside(to) || graph.nodeOf(grid.indexOf(to)) == StepGraph::kNoNode) return SearchResult{};
  // The predecessors are found again afterwards rather than kept by the
  // sweep: a route has a few thousand steps, the sweep settles millions of
  // labels, and its inner loop stays as the all-pairs run has it.
  std::vector<std::uint8_t> isTarget(graph.nodeCount(), 0);
  isTarget[graph.nodeOf(grid.indexOf(to))] = 1;
  SweepLimits limits;
  limits.targetFlags = isTarget.data();
  limits.targetsWanted = 1;
  FlowSweep sweep(grid, graph);
  // One run has no later runs to profit from a trial of both tactics, which
  // would sweep twice. Queued at once, the labels along a drift cost least;
  // on open ground with random flows the two tactics come out even.
  sweep.useTactic(FlowSweep::Tactic::kDirect);
  sweep.run(from, fromFlow, limits);
  return walkRouteBack(grid, sweep, graph.prices(), from, fromFlow, to);
}

SearchResult walkRouteBack(const DenseGrid& grid, const FlowSweep& sweep, const StepPrices& prices, Point from,
                           std::int32_t fromFlow, Point to) {
  if (from == to) return SearchResult{{from}, 0.0};
  if (!grid.inside(to)) return SearchResult{};
  SearchResult route;
  route.cost = sweep.costToCell(grid.indexOf(to));
  if (route.cost == FlowSweep::kUnreached) return SearchResult{};

  // Every settled label is some settled predecessor's label plus the price
  // of the step from it, rounded once, so each cell has a cell before it
  // that prices it to the last bit, at least one unit cheaper: the walk ends
  // at the source, and the prices added up from the source give the cost
  // exactly. A source outside the rectangle has no label; it costs 0.
  const StepCost price(grid, prices);
  const auto values = grid.values();
  route.path.push_back(to);
  Point here = to;
  double cost = route.cost;
  while (here != from) {
    bool stepped = false;
    for (const Point offset : kNeighbourOffsets) {
      // `here` lies in the rectangle, whose coordinates stay far from the 32-bit limits.
      const Point before{here.x - offset.x, here.y - offset.y};
      double costBefore = 0.0;
      std::int32_t flow = fromFlow;
      if (before != from) {
        if (!grid.inside(before)) continue;
        costBefore = sweep.costToCell(grid.indexOf(before));
        if (costBefore == FlowSweep::kUnreached) continue;  // also rock
        flow = values[grid.indexOf(before)];
      }
      if (costBefore + price(before, here, flow) != cost) continue;
      here = before;
      cost = costBefore;
      stepped = true;
      break;
    }
    if (!stepped) throw std::logic_error("a cell on a route has no cell before it that prices it");
    route.path.push_back(here);
  }
  std::reverse(route.path.begin(), route.path.end());
  return route;
}

}  // namespace quorvane
