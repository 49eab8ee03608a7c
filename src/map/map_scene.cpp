// Working out the scene: the open-point checks, one sweep for the costs, and
// the route walked back over them.
#include "map/map_scene.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "grid/cell.hpp"
#include "search/flow_sweep.hpp"
#include "search/route_search.hpp"
#include "search/step_graph.hpp"
#include "system/error_types.hpp"

namespace quorvane {
MapScene::MapScene(const PointsFile& points, std::string name, std::optional<Point> from, std::optional<Point> to,
                   const StepPrices& prices, std::optional<GeoReference> mapPlacement)
    : name_(std::move(name)), grid_(points), from_(from), to_(to), mapPlacement_(std::move(mapPlacement)) {
  for (const Point p : grid_.openPoints()) {
    if (!grid_.inside(p)) outsidePoints_.push_back(p);
  }
  if (to_ && !from_) throw InputError("a target needs a source");
  if (!from_) return;

  const std::int32_t sourceFlow = grid_.openAngles()[grid_.requireOpen(*from_, name_)];
  if (to_) grid_.requireOpen(*to_, name_);

  const StepGraph graph(grid_, prices);
  FlowSweep sweep(grid_, graph);
  sweep.run(*from_, sourceFlow);
  costs_.resize(grid_.cellCount());
  for (std::size_t cell = 0; cell < costs_.size(); ++cell) {
    costs_[cell] = sweep.costToCell(cell);
    if (std::isfinite(costs_[cell])) maxCost_ = std::max(maxCost_, costs_[cell]);
  }
  // The sweep that coloured the cells has settled the target too.
  if (to_) route_ = walkRouteBack(grid_, sweep, prices, *from_, sourceFlow, *to_);
}

CellKind MapScene::kindOf(std::size_t cell) const {
  if (grid_.values()[cell] == kBlockedCell) return CellKind::kBlocked;
  if (costs_.empty()) return CellKind::kOpen;
  return std::isfinite(costs_[cell]) ? CellKind::kReached : CellKind::kUnreachable;
}

MapShape MapScene::shape() const {
  MapShape shape{grid_.width(), grid_.height(), false, false, mapPlacement_.has_value()};
  for (const Point p : outsidePoints_) {
    shape.outsideLeft = shape.outsideLeft || p.x < 0;
    shape.outsideBelow = shape.outsideBelow || p.y < 0;
  }
  return shape;
}

}  // namespace quorvane
