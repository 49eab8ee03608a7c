// Pricing one step as the step graph prices its moves.
#include "search/step_cost.hpp"

#include <cassert>
#include <limits>

#include "grid/cell.hpp"

namespace quorvane {

// Prices a step in stages: the corner rule may forbid it outright, otherwise its class against the
// flow selects a price, which any friction then adjusts using both cells. The bounds test here
// runs on 64-bit coordinates, before they are narrowed.
bool StepCost::open(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x > grid_->maxX() || y > grid_->maxY()) return false;
  const Point p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  return grid_->values()[grid_->indexOf(p)] != kBlockedCell;
}

double StepCost::operator()(Point from, Point to, std::int32_t flow) const {
  // 64-bit differences: only the signs matter, and they must not overflow.
  const std::int64_t dx = static_cast<std::int64_t>(to.x) - from.x;
  const std::int64_t dy = static_cast<std::int64_t>(to.y) - from.y;
  const bool diagonal = dx != 0 && dy != 0;
  // A step from (2, 3) to (3, 4) passes (3, 3) and (2, 4), and rock at either one forbids it.
  if (diagonal && !grid_->cornerCutting() && !(open(from.x + dx, from.y) && open(from.x, from.y + dy))) {
    return std::numeric_limits<double>::infinity();
  }
  const StepClass stepClass = grid_->foldedAngles() ? classifyStepByAngle(dx, dy, flow) : classifyStep(dx, dy, flow);
  const double price = prices_.of(stepClass, diagonal);
  const auto friction = grid_->friction();
  // Returning here lets a source outside the rectangle be priced, as it has no friction entry to
  // index.
  if (friction.empty()) return price;
  assert(grid_->inside(from) && grid_->inside(to));
  return frictionStepPrice(price, friction[grid_->indexOf(from)], friction[grid_->indexOf(to)]);
}

}  // namespace quorvane
