// Working out the scene: the open-point checks, one sweep for the costs, one
// A* search for the route.
#include "map/map_scene.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "grid/grid.hpp"
#include "grid/input_error.hpp"
#include "search/flow_sweep.hpp"
#include "search/move_table.hpp"
#include "search/step_cost.hpp"

namespace quorvane {
namespace {

std::string pointText(Point p) {
  std::string text = "(";
  text += std::to_string(p.x);
  text += ',';
  text += std::to_string(p.y);
  text += ')';
  return text;
}

// The flow of open point `p`; throws InputError when `p` is blocked or not listed.
std::int32_t requireOpen(const DenseGrid& grid, Point p, const std::string& name) {
  const std::vector<Point>& open = grid.openPoints();
  const auto found = std::find(open.begin(), open.end(), p);
  if (found != open.end()) return grid.openAngles()[static_cast<std::size_t>(found - open.begin())];
  const bool blockedInside = grid.inside(p) && grid.values()[grid.indexOf(p)] == kBlockedCell;
  throw InputError(pointText(p) + (blockedInside ? " is a blocked cell of \"" : " is not a point of \"") + name +
                   "\"");
}

}  // namespace

MapScene::MapScene(const PointsFile& points, std::string name, std::optional<Point> from, std::optional<Point> to)
    : name_(std::move(name)), grid_(points), from_(from), to_(to) {
  for (const Point p : grid_.openPoints()) {
    if (!grid_.inside(p)) outsidePoints_.push_back(p);
  }
  if (to_ && !from_) throw InputError("a goal needs a start");
  if (!from_) return;

  const std::int32_t startFlow = requireOpen(grid_, *from_, name_);
  if (to_) requireOpen(grid_, *to_, name_);

  {
    // The sweep's tables go before the route search builds its own.
    const MoveTable moves(grid_);
    FlowSweep sweep(grid_, moves);
    sweep.run(*from_, startFlow);
    costs_.resize(grid_.cellCount());
    for (std::size_t cell = 0; cell < costs_.size(); ++cell) {
      costs_[cell] = sweep.costTo(cell);
      if (std::isfinite(costs_[cell])) maxCost_ = std::max(maxCost_, costs_[cell]);
    }
  }

  if (to_) route_ = aStar(*from_, *to_, points.maxX, points.maxY, buildGrid(points), costFunction);
}

CellKind MapScene::kindOf(std::size_t cell) const {
  if (grid_.values()[cell] == kBlockedCell) return CellKind::kBlocked;
  if (costs_.empty()) return CellKind::kOpen;
  return std::isfinite(costs_[cell]) ? CellKind::kReached : CellKind::kUnreachable;
}

MapShape MapScene::shape() const {
  MapShape shape{grid_.width(), grid_.height(), false, false};
  for (const Point p : outsidePoints_) {
    shape.outsideLeft = shape.outsideLeft || p.x < 0;
    shape.outsideBelow = shape.outsideBelow || p.y < 0;
  }
  return shape;
}

}  // namespace quorvane
