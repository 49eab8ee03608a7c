// The cost surface: one multi-source sweep, then the backlinks and the
// allocation worked out from its costs, outside the sweep's inner loop.
#include "search/cost_surface.hpp"

#include <optional>
#include <stdexcept>

#include "grid/cell.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_cost.hpp"
#include "search/step_graph.hpp"

namespace quorvane {
namespace {

// The first direction whose predecessor's cost plus the step's price is the
// cell's cost to the last bit: the sweep set the label to exactly such a sum.
std::uint8_t backlinkOf(const DenseGrid& grid, const StepCost& price, const std::vector<double>& cost,
                        std::size_t cell) {
  const Point here = grid.pointAt(cell);
  for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
    const Point back{-kNeighbourOffsets[d].x, -kNeighbourOffsets[d].y};
    const std::optional<Point> from = neighbourInside(here, back, grid.maxX(), grid.maxY());
    if (!from) continue;
    const std::size_t previous = grid.indexOf(*from);
    const double before = cost[previous];
    if (before == FlowSweep::kUnreached) continue;  // also rock
    if (before + price(*from, here, grid.values()[previous]) == cost[cell]) return static_cast<std::uint8_t>(d);
  }
  return kNoBacklink;
}

void requireOpenInside(const DenseGrid& grid, Point source) {
  if (!grid.inside(source) || grid.values()[grid.indexOf(source)] == kBlockedCell) {
    throw std::invalid_argument("a source of a cost surface must be an open cell inside the rectangle");
  }
}

}  // namespace

CostSurface computeCostSurface(const DenseGrid& grid, std::span<const Point> sources, const StepPrices& prices,
                               double maxCost) {
  for (const Point source : sources) requireOpenInside(grid, source);
  const StepGraph graph(grid, prices);
  FlowSweep sweep(grid, graph);
  // Cells dearer than the limit need not be settled; the sweep stops past it.
  SweepLimits limits;
  limits.maxCost = maxCost;
  sweep.runFrom(sources, limits);

  CostSurface surface;
  surface.cost.resize(grid.cellCount());
  for (std::size_t cell = 0; cell < grid.cellCount(); ++cell) surface.cost[cell] = sweep.costToCell(cell);
  surface.backlink.assign(grid.cellCount(), kNoBacklink);
  surface.allocation.assign(grid.cellCount(), kNoAllocation);
  for (std::size_t s = sources.size(); s-- > 0;)
    surface.allocation[grid.indexOf(sources[s])] = static_cast<std::int32_t>(s);

  // In the order settled, a cell's predecessor (a unit or more cheaper) always
  // comes first, so its allocation is known when the cell's is needed.
  for (const StepGraph::NodeId node : sweep.settledNodes()) {
    const std::size_t cell = graph.cellOf(node);
    if (surface.cost[cell] == 0) continue;  // a source
    const std::uint8_t d = backlinkOf(grid, StepCost(grid, prices), surface.cost, cell);
    if (d == kNoBacklink) throw std::logic_error("a reached cell has no predecessor that prices it");
    surface.backlink[cell] = d;
    const Point offset = kNeighbourOffsets[d];
    const Point here = grid.pointAt(cell);
    surface.allocation[cell] = surface.allocation[grid.indexOf(Point{here.x - offset.x, here.y - offset.y})];
  }

  for (std::size_t cell = 0; cell < grid.cellCount(); ++cell) {
    if (surface.cost[cell] <= maxCost) continue;
    surface.cost[cell] = FlowSweep::kUnreached;
    surface.backlink[cell] = kNoBacklink;
    surface.allocation[cell] = kNoAllocation;
  }
  return surface;
}

}  // namespace quorvane
