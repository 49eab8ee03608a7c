// One sweep kept whole, then each cell's entering step found from the costs.
#include "python/surface.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

#include "grid/cell.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_cost.hpp"
#include "search/step_price.hpp"

namespace quorvane::python {
namespace {

// The step into `cell` (reached, not the source) that some least-cost route
// takes. The sweep's own predecessor always qualifies, since its label is
// that predecessor's label plus the same price; another with the same exact
// sum may come first.
std::uint8_t enteringStep(const DenseGrid& grid, const StepCost& price, std::span<const double> costs, Point source,
                          std::int32_t sourceFlow, std::size_t cell) {
  const Point p = grid.pointAt(cell);
  const auto values = grid.values();
  for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
    // Coordinates inside the rectangle stay below 2^28: no overflow here.
    const Point n{p.x - kNeighbourOffsets[d].x, p.y - kNeighbourOffsets[d].y};
    double from = 0;
    std::int32_t flow = sourceFlow;
    if (n != source) {
      if (!grid.inside(n)) continue;
      from = costs[grid.indexOf(n)];
      if (std::isinf(from)) continue;  // rock or unreached
      flow = values[grid.indexOf(n)];
    }
    if (from + price(n, p, flow) == costs[cell]) return static_cast<std::uint8_t>(d);
  }
  assert(false && "a reached cell has a predecessor");
  return kNoBacklink;
}

}  // namespace

void costSurface(const DenseGrid& grid, const StepGraph& graph, Point source, std::int32_t sourceFlow, double maxCost,
                 std::span<double> costs, std::span<std::uint8_t> backlinks) {
  assert(costs.size() == grid.cellCount());
  FlowSweep sweep(grid, graph);
  sweep.run(source, sourceFlow);
  for (std::size_t cell = 0; cell < costs.size(); ++cell) {
    const double cost = sweep.costToCell(cell);
    costs[cell] = cost > maxCost ? std::numeric_limits<double>::infinity() : cost;
  }
  if (backlinks.empty()) return;
  assert(backlinks.size() == grid.cellCount());
  const bool sourceInside = grid.inside(source);
  const StepCost price(grid, graph.prices());
  for (std::size_t cell = 0; cell < costs.size(); ++cell) {
    const bool isSource = sourceInside && cell == grid.indexOf(source);
    backlinks[cell] =
        isSource || std::isinf(costs[cell]) ? kNoBacklink : enteringStep(grid, price, costs, source, sourceFlow, cell);
  }
}

}  // namespace quorvane::python
