// The cost surface: one multi-source sweep over the cells (toward targets, a
// sweep of the moves turned round), then the backlinks and the allocation
// worked out from its costs, outside the sweep's inner loop.
#include "search/cost_surface.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "grid/cell.hpp"
#include "grid/open_points.hpp"
#include "search/cell_rules.hpp"
#include "search/cell_sweep.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_cost.hpp"
#include "search/step_graph.hpp"

namespace quorvane {
namespace {

// The first direction whose predecessor's cost plus the step's price is the
// cell's cost to the last bit: the sweep set the label to exactly such a sum.
// `Price` prices a step as CostFunction and StepCost do.
template <typename Price>
std::uint8_t backlinkOf(const SurfaceCells& cells, const Price& price, const std::vector<double>& cost,
                        std::size_t cell) {
  const auto maxX = static_cast<std::int32_t>(cells.width) - 1;
  const auto maxY = static_cast<std::int32_t>(cells.values.size() / cells.width) - 1;
  const Point here{static_cast<std::int32_t>(cell % cells.width), static_cast<std::int32_t>(cell / cells.width)};
  for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
    const Point back{-kNeighbourOffsets[d].x, -kNeighbourOffsets[d].y};
    const std::optional<Point> from = neighbourInside(here, back, maxX, maxY);
    if (!from) continue;
    const std::size_t previous = static_cast<std::size_t>(from->y) * cells.width + static_cast<std::size_t>(from->x);
    const double before = cost[previous];
    if (before == CellSweep::kUnreached) continue;  // also rock
    if (before + price(*from, here, cells.values[previous]) == cost[cell]) return static_cast<std::uint8_t>(d);
  }
  return kNoBacklink;
}

// Toward targets: of the first steps out of `cell` whose price plus the cost
// of the cell they land on is the cell's cost to the last bit (the sweep set
// the label to exactly such a sum), the one landing on the cell with the
// least allocation, then the first in kNeighbourOffsets order.
template <typename Price>
std::uint8_t firstStepOf(const SurfaceCells& cells, const Price& price, const CostSurface& surface, std::size_t cell) {
  const auto maxX = static_cast<std::int32_t>(cells.width) - 1;
  const auto maxY = static_cast<std::int32_t>(cells.values.size() / cells.width) - 1;
  const Point here{static_cast<std::int32_t>(cell % cells.width), static_cast<std::int32_t>(cell / cells.width)};
  std::uint8_t first = kNoBacklink;
  std::int32_t firstAllocation = kNoAllocation;
  for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
    const std::optional<Point> to = neighbourInside(here, kNeighbourOffsets[d], maxX, maxY);
    if (!to) continue;
    const std::size_t next = static_cast<std::size_t>(to->y) * cells.width + static_cast<std::size_t>(to->x);
    const double after = surface.cost[next];
    if (after == CellSweep::kUnreached) continue;  // also rock
    if (price(here, *to, cells.values[cell]) + after != surface.cost[cell]) continue;
    if (first == kNoBacklink || surface.allocation[next] < firstAllocation) {
      first = static_cast<std::uint8_t>(d);
      firstAllocation = surface.allocation[next];
    }
  }
  return first;
}

std::size_t requireOpenInside(const SurfaceCells& cells, Point point) {
  const std::optional<std::size_t> cell = openCellIndex(cells.values, cells.width, point);
  if (!cell) {
    throw std::invalid_argument("the sources and stop cells of a cost surface must be open cells inside the rectangle");
  }
  return *cell;
}

// Makes room for the backlinks and the allocation `parts` ask for (toward
// targets the first steps are chosen by allocation, so it is worked out
// whether asked for or not), each source that has a cost allocated to
// itself, the first listed where one is given twice; false when neither is
// asked for.
bool startLinks(CostSurface& surface, std::size_t cellCount, std::span<const std::size_t> sourceCells,
                const SurfaceParts& parts, const auto& costOf) {
  if (!parts.backlink && !parts.allocation) return false;
  surface.backlink.assign(cellCount, kNoBacklink);
  if (parts.allocation || parts.direction == SweepDirection::kToTargets) {
    surface.allocation.assign(cellCount, kNoAllocation);
    // A source beyond a negative limit has no cost, and so no allocation.
    for (std::size_t s = sourceCells.size(); s-- > 0;) {
      if (costOf(sourceCells[s]) == 0) surface.allocation[sourceCells[s]] = static_cast<std::int32_t>(s);
    }
  }
  return true;
}

// Drops what was worked out but not asked for.
void finishLinks(CostSurface& surface, const SurfaceParts& parts) {
  if (!parts.backlink) surface.backlink = {};
  if (!parts.allocation) surface.allocation = {};
}

// Fills the surface's backlinks and allocation from its costs, going through
// `settledCells` in the order the sweep settled them: a cell's predecessor
// (toward targets, the cell its first step lands on; a unit or more cheaper)
// always comes first, so its allocation is known when the cell's is needed.
template <typename Price, typename SettledCells>
void addBacklinks(CostSurface& surface, const SurfaceCells& cells, std::span<const std::size_t> sourceCells,
                  const Price& price, const SettledCells& settledCells, const SurfaceParts& parts) {
  const auto costOf = [&](std::size_t cell) { return surface.cost[cell]; };
  if (!startLinks(surface, cells.values.size(), sourceCells, parts, costOf)) return;
  const bool toTargets = parts.direction == SweepDirection::kToTargets;
  const bool allocate = !surface.allocation.empty();
  for (const auto settledCell : settledCells) {
    const std::size_t cell = settledCell;
    const double cost = surface.cost[cell];
    if (cost == 0 || cost == CellSweep::kUnreached) continue;  // a source, or beyond the limit
    const std::uint8_t d =
        toTargets ? firstStepOf(cells, price, surface, cell) : backlinkOf(cells, price, surface.cost, cell);
    if (d == kNoBacklink) throw std::logic_error("a reached cell has no neighbour that prices it");
    surface.backlink[cell] = d;
    if (allocate) {
      const std::ptrdiff_t step =
          kNeighbourOffsets[d].x + kNeighbourOffsets[d].y * static_cast<std::ptrdiff_t>(cells.width);
      const std::ptrdiff_t linked = static_cast<std::ptrdiff_t>(cell) + (toTargets ? step : -step);
      surface.allocation[cell] = surface.allocation[static_cast<std::size_t>(linked)];
    }
  }
  finishLinks(surface, parts);
}

// The settled order of a step graph's sweep, as cells.
struct SettledGraphCells {
  const FlowSweep& sweep;
  const StepGraph& graph;
  struct Iterator {
    const StepGraph::NodeId* node;
    const StepGraph* graph;
    std::size_t operator*() const { return graph->cellOf(*node); }
    Iterator& operator++() {
      ++node;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return node != other.node; }
  };
  Iterator begin() const { return {sweep.settledNodes().data(), &graph}; }
  Iterator end() const { return {sweep.settledNodes().data() + sweep.settledNodes().size(), &graph}; }
};

std::vector<std::size_t> openCellsOf(const SurfaceCells& cells, std::span<const Point> points) {
  std::vector<std::size_t> openCells;
  openCells.reserve(points.size());
  for (const Point point : points) openCells.push_back(requireOpenInside(cells, point));
  return openCells;
}

// The surface by one cell sweep over `cells` read by `rules`, the backlinks
// and the allocation linked by the sweep's own steps before it gives up its
// labels as the costs.
CostSurface surfaceByCellSweep(const SurfaceCells& cells, const CellRules& rules, std::span<const Point> sources,
                               const StepPrices& prices, double maxCost, const SurfaceParts& parts) {
  const std::vector<std::size_t> sourceCells = openCellsOf(cells, sources);
  const std::vector<std::size_t> stopCells = openCellsOf(cells, parts.stopAt);
  // The order settled is what the allocation follows, and all the backlinks need.
  const bool keepOrder = parts.backlink || parts.allocation;
  CellSweep sweep(cells.values, cells.width, prices, rules, parts.threads, keepOrder, parts.direction);
  // Cells dearer than the limit need not be settled; the sweep stops past it.
  CellSweep::Limits limits;
  limits.maxCost = maxCost;
  limits.stopAt = stopCells;
  limits.progress = parts.progress;
  sweep.runFrom(sourceCells, limits);

  CostSurface surface;
  const auto costOf = [&](std::size_t cell) { return sweep.costOf(cell); };
  if (startLinks(surface, cells.values.size(), sourceCells, parts, costOf)) {
    sweep.linkSettled(surface.backlink, surface.allocation);
    finishLinks(surface, parts);
  }
  surface.cost = sweep.takeCosts();
  return surface;
}

// The flow of `from`, an open point of `grid` outside the rectangle.
std::int32_t outsideFlowOf(const DenseGrid& grid, Point from) {
  const auto& points = grid.openPoints();
  const auto found = std::find(points.begin(), points.end(), from);
  if (found == points.end()) throw std::invalid_argument("the source of a cost surface must be an open point");
  return grid.openAngles()[static_cast<std::size_t>(found - points.begin())];
}

// The costs from `from`, outside the rectangle, by one cell sweep seeded
// with its first steps (as findRoute seeds them), cells dearer than
// `maxCost` left at +infinity.
std::vector<double> costsFromOutside(const DenseGrid& grid, Point from, std::int32_t fromFlow, const StepPrices& prices,
                                     double maxCost, const SurfaceParts& parts) {
  const StepCost price(grid, prices);
  if (!cellSweepCovers(grid)) {
    const StepGraph graph(grid, prices);
    FlowSweep sweep(grid, graph);
    sweep.run(from, fromFlow);
    std::vector<double> costs(grid.cellCount());
    for (std::size_t cell = 0; cell < costs.size(); ++cell) {
      const double cost = sweep.costToCell(cell);
      costs[cell] = cost > maxCost ? FlowSweep::kUnreached : cost;
    }
    return costs;
  }
  // The backlinks are found over every cell: no settled order is kept.
  CellSweep sweep(grid.values(), grid.width(), prices, CellRules::of(grid), parts.threads, false);
  const auto maxX = static_cast<std::int32_t>(grid.width()) - 1;
  const auto maxY = static_cast<std::int32_t>(grid.height()) - 1;
  std::vector<CellSweep::Seed> seeds;
  for (const Point offset : kNeighbourOffsets) {
    const std::optional<Point> next = neighbourInside(from, offset, maxX, maxY);
    if (!next || grid.values()[grid.indexOf(*next)] == kBlockedCell) continue;
    const double first = price(from, *next, fromFlow);
    if (first != CellSweep::kUnreached) seeds.push_back({grid.indexOf(*next), first});
  }
  CellSweep::Limits limits;
  limits.maxCost = maxCost;
  limits.progress = parts.progress;
  sweep.runFromSeeds(seeds, limits);
  return sweep.takeCosts();
}

// The backlink of each reached cell of a surface from `from`, outside the
// rectangle, which counts as a cell of cost 0 and flow `fromFlow`.
std::vector<std::uint8_t> backlinksFromOutside(const DenseGrid& grid, const StepPrices& prices,
                                               const std::vector<double>& cost, Point from, std::int32_t fromFlow) {
  const StepCost price(grid, prices);
  const auto values = grid.values();
  std::vector<std::uint8_t> backlink(cost.size(), kNoBacklink);
  for (std::size_t cell = 0; cell < cost.size(); ++cell) {
    if (cost[cell] == CellSweep::kUnreached) continue;  // also rock
    const Point here = grid.pointAt(cell);
    std::uint8_t found = kNoBacklink;
    for (std::size_t d = 0; d < kNeighbourOffsets.size() && found == kNoBacklink; ++d) {
      // Coordinates inside the rectangle stay far from the 32-bit limits.
      const Point before{here.x - kNeighbourOffsets[d].x, here.y - kNeighbourOffsets[d].y};
      double costBefore = 0.0;
      std::int32_t flow = fromFlow;
      if (before != from) {
        if (!grid.inside(before)) continue;
        costBefore = cost[grid.indexOf(before)];
        if (costBefore == CellSweep::kUnreached) continue;  // also rock
        flow = values[grid.indexOf(before)];
      }
      if (costBefore + price(before, here, flow) == cost[cell]) found = static_cast<std::uint8_t>(d);
    }
    if (found == kNoBacklink) throw std::logic_error("a reached cell has no neighbour that prices it");
    backlink[cell] = found;
  }
  return backlink;
}

}  // namespace

CostSurface computeCostSurface(const SurfaceCells& cells, std::span<const Point> sources, const StepPrices& prices,
                               double maxCost, const SurfaceParts& parts) {
  return surfaceByCellSweep(cells, cells.rules, sources, prices, maxCost, parts);
}

CostSurface computeCostSurface(const SurfaceCells& cells, const CellRules& rules, std::span<const Point> sources,
                               const StepPrices& prices, double maxCost, const SurfaceParts& parts) {
  return surfaceByCellSweep(cells, rules, sources, prices, maxCost, parts);
}

CostSurface computeCostSurface(const DenseGrid& grid, std::span<const Point> sources, const StepPrices& prices,
                               double maxCost, const SurfaceParts& parts) {
  if (!cellSweepCovers(grid)) return computeCostSurfaceOverStepGraph(grid, sources, prices, maxCost, parts);
  return surfaceByCellSweep(SurfaceCells::of(grid.cells()), CellRules::of(grid), sources, prices, maxCost, parts);
}

CostSurface computeCostSurfaceFrom(const DenseGrid& grid, Point from, const StepPrices& prices, double maxCost,
                                   const SurfaceParts& parts) {
  if (grid.inside(from)) return computeCostSurface(grid, {&from, 1}, prices, maxCost, parts);
  if (parts.allocation || parts.direction != SweepDirection::kFromSources || !parts.stopAt.empty()) {
    throw std::invalid_argument("a cost surface from outside the rectangle has only costs and backlinks, from it");
  }
  const std::int32_t fromFlow = outsideFlowOf(grid, from);
  CostSurface surface;
  surface.cost = costsFromOutside(grid, from, fromFlow, prices, maxCost, parts);
  if (parts.backlink) surface.backlink = backlinksFromOutside(grid, prices, surface.cost, from, fromFlow);
  return surface;
}

CostSurface computeCostSurfaceOverStepGraph(const DenseGrid& grid, std::span<const Point> sources,
                                            const StepPrices& prices, double maxCost, const SurfaceParts& parts) {
  const SurfaceCells cells{grid.values(), grid.width()};
  const std::vector<std::size_t> sourceCells = openCellsOf(cells, sources);
  const std::vector<std::size_t> stopCells = openCellsOf(cells, parts.stopAt);
  // Toward targets, every kept move turned round, with its own price.
  const StepGraph graph =
      parts.direction == SweepDirection::kToTargets ? StepGraph(grid, prices).reversed() : StepGraph(grid, prices);
  FlowSweep sweep(grid, graph);
  // One run has no later runs to profit from a trial of both tactics, which
  // would sweep twice.
  sweep.useTactic(FlowSweep::Tactic::kDirect);
  SweepLimits limits;
  limits.maxCost = maxCost;
  limits.progress = parts.progress;
  // One flag per node, only when there are cells to stop at.
  std::vector<std::uint8_t> isStop(stopCells.empty() ? 0 : graph.nodeCount(), 0);
  for (const std::size_t cell : stopCells) {
    std::uint8_t& flag = isStop[graph.nodeOf(cell)];
    limits.targetsWanted += flag == 0 ? 1 : 0;
    flag = 1;
  }
  limits.targetFlags = isStop.data();
  sweep.runFrom(sources, limits);
  CostSurface surface;
  surface.cost.resize(grid.cellCount());
  for (std::size_t cell = 0; cell < grid.cellCount(); ++cell) {
    const double cost = sweep.costToCell(cell);
    surface.cost[cell] = cost <= maxCost ? cost : FlowSweep::kUnreached;
  }
  addBacklinks(surface, cells, sourceCells, StepCost(grid, prices), SettledGraphCells{sweep, graph}, parts);
  return surface;
}

}  // namespace quorvane
