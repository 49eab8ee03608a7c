// One route: a sweep from the source that stops once the target is settled,
// then the steps found again from its costs, target first.
#include "search/route_search.hpp"

#include <algorithm>
#include <cassert>
#include <optional>
#include <stdexcept>
#include <vector>

#include "grid/cell.hpp"
#include "search/cell_rules.hpp"
#include "search/cell_sweep.hpp"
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

// The rectangle of `cells`, for the walk back and the seeds of a cell sweep.
struct Rectangle {
  std::int32_t maxX;
  std::int32_t maxY;

  explicit Rectangle(const SurfaceCells& cells)
      : maxX(static_cast<std::int32_t>(cells.width) - 1),
        maxY(static_cast<std::int32_t>(cells.values.size() / cells.width) - 1) {}
  bool inside(Point p) const { return p.x >= 0 && p.y >= 0 && p.x <= maxX && p.y <= maxY; }
  std::size_t indexOf(Point p) const {
    return static_cast<std::size_t>(p.y) * (static_cast<std::size_t>(maxX) + 1) + static_cast<std::size_t>(p.x);
  }
};

// The walk back from `to` over the costs `costAt` gives each cell (+infinity
// for rock and for cells the sweep did not settle), its steps priced by
// `price`, as StepCost prices them.
template <typename CostAt, typename Price>
SearchResult walkBack(const SurfaceCells& cells, const CostAt& costAt, const Price& price, Point from,
                      std::int32_t fromFlow, Point to) {
  if (from == to) return SearchResult{{from}, 0.0};
  const Rectangle rectangle(cells);
  if (!rectangle.inside(to)) return SearchResult{};
  SearchResult route;
  route.cost = costAt(rectangle.indexOf(to));
  if (route.cost == FlowSweep::kUnreached) return SearchResult{};

  // Every settled label is some settled predecessor's label plus the price
  // of the step from it, rounded once, so each cell has a cell before it
  // that prices it to the last bit, at least one unit cheaper: the walk ends
  // at the source, and the prices added up from the source give the cost
  // exactly. A source outside the rectangle has no label; it costs 0.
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
        if (!rectangle.inside(before)) continue;
        costBefore = costAt(rectangle.indexOf(before));
        if (costBefore == FlowSweep::kUnreached) continue;  // also rock
        flow = cells.values[rectangle.indexOf(before)];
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

// The route by one cell sweep over `cells` read by `rules`, each step priced
// by `price` as the sweep prices it.
template <typename Price>
SearchResult routeByCellSweep(const SurfaceCells& cells, const CellRules& rules, Point from, std::int32_t fromFlow,
                              Point to, const StepPrices& prices, const RouteSweep& sweep, const Price& price) {
  if (from == to) return SearchResult{{from}, 0.0};
  const Rectangle rectangle(cells);
  // Nothing enters a cell outside the rectangle or a blocked one.
  if (!rectangle.inside(to) || cells.values[rectangle.indexOf(to)] == kBlockedCell) return SearchResult{};
  // A route needs only the costs: no settled order, no graph.
  CellSweep cellSweep(cells.values, cells.width, prices, rules, sweep.threads, false);
  const std::size_t target = rectangle.indexOf(to);
  CellSweep::Limits limits;
  limits.stopAt = {&target, 1};
  limits.progress = sweep.progress;
  // Queued at once, the labels along a drift cost least; on open ground the
  // two tactics come out even.
  if (rectangle.inside(from)) {
    const std::size_t source = rectangle.indexOf(from);
    cellSweep.runFrom({&source, 1}, limits, CellSweep::Tactic::kDirect);
  } else {
    // A point outside the rectangle: its moves into the rectangle are the
    // first steps; nothing can move back onto it.
    std::vector<CellSweep::Seed> seeds;
    for (const Point offset : kNeighbourOffsets) {
      const std::optional<Point> next = neighbourInside(from, offset, rectangle.maxX, rectangle.maxY);
      if (!next || cells.values[rectangle.indexOf(*next)] == kBlockedCell) continue;
      const double first = price(from, *next, fromFlow);
      if (first != FlowSweep::kUnreached) seeds.push_back({rectangle.indexOf(*next), first});
    }
    cellSweep.runFromSeeds(seeds, limits, CellSweep::Tactic::kDirect);
  }
  return walkBack(
      cells, [&](std::size_t cell) { return cellSweep.costOf(cell); }, price, from, fromFlow, to);
}

}  // namespace

SearchResult findRoute(const DenseGrid& grid, Point from, Point to, const StepPrices& prices, const RouteSweep& sweep) {
  if (from == to) return SearchResult{{from}, 0.0};
  const std::int32_t fromFlow = flowOf(grid, from);
  if (cellSweepCovers(grid)) {
    const SurfaceCells cells = SurfaceCells::of(grid.cells());
    return routeByCellSweep(cells, cells.rules, from, fromFlow, to, prices, sweep, StepCost(grid, prices));
  }
  const StepGraph graph(grid, prices);
  return findRoute(grid, graph, from, fromFlow, to, sweep.progress);
}

SearchResult findRouteOverCells(const SurfaceCells& cells, Point from, std::int32_t fromFlow, Point to,
                                const StepPrices& prices, const RouteSweep& sweep) {
  if (cells.rules.rules == StepRules()) {
    return routeByCellSweep(cells, cells.rules, from, fromFlow, to, prices, sweep, CostFunction{prices});
  }
  return routeByCellSweep(cells, cells.rules, from, fromFlow, to, prices, sweep,
                          StepCost(cells.values, cells.width, cells.rules, prices));
}

SearchResult findRoute(const DenseGrid& grid, const StepGraph& graph, Point from, std::int32_t fromFlow, Point to,
                       const SweepProgress* progress) {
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
  limits.progress = progress;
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
  return walkBack(
      SurfaceCells{grid.values(), grid.width()}, [&](std::size_t cell) { return sweep.costToCell(cell); },
      StepCost(grid, prices), from, fromFlow, to);
}

SearchResult walkRouteBack(const DenseGrid& grid, std::span<const double> costs, const StepPrices& prices, Point from,
                           std::int32_t fromFlow, Point to) {
  if (costs.size() != grid.cellCount()) throw std::invalid_argument("a route's costs must give every cell one");
  return walkBack(
      SurfaceCells{grid.values(), grid.width()}, [&](std::size_t cell) { return costs[cell]; }, StepCost(grid, prices),
      from, fromFlow, to);
}

}  // namespace quorvane
