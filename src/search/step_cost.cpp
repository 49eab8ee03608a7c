// Pricing one step as the step graph prices its moves.
#include "search/step_cost.hpp"

#include <cassert>
#include <limits>

#include "grid/cell.hpp"

namespace quorvane {

bool StepCost::open(std::int64_t x, std::int64_t y) const {
  // The range check comes before the casts and the lookup, so a coordinate off the rectangle
  // counts as not open and never becomes an index.
  if (x < 0 || y < 0 || x > maxX_ || y > maxY_) return false;
  return values_[indexOf(Point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)})] != kBlockedCell;
}

double StepCost::operator()(Point from, Point to, std::int32_t flow) const {
  // 64-bit differences: only the signs matter, and they must not overflow.
  const std::int64_t dx = static_cast<std::int64_t>(to.x) - from.x;
  const std::int64_t dy = static_cast<std::int64_t>(to.y) - from.y;
  const bool diagonal = dx != 0 && dy != 0;
  // The two cells passed are (to.x, from.y) and (from.x, to.y). From (-1, 0) to (0, 1) the second
  // is (-1, 1), off the rectangle, so that diagonal costs infinity.
  if (diagonal && !rules_.rules.cornerCutting && !(open(from.x + dx, from.y) && open(from.x, from.y + dy))) {
    return std::numeric_limits<double>::infinity();
  }
  const StepClass stepClass =
      rules_.rules.foldedAngles ? classifyStepByAngle(dx, dy, flow) : classifyStep(dx, dy, flow);
  double price = prices_.of(stepClass, diagonal);
  const auto friction = rules_.friction;
  const auto elevation = rules_.elevation;
  // Leaving here keeps a `from` outside the rectangle from being used as an index below.
  if (friction.empty() && elevation.empty()) return price;
  assert(from.x >= 0 && from.y >= 0 && from.x <= maxX_ && from.y <= maxY_ && to.x >= 0 && to.y >= 0 && to.x <= maxX_ &&
         to.y <= maxY_);
  // Friction first, then slope, as the step graph multiplies them: another order could round
  // differently, and the walk back compares costs exactly.
  if (!friction.empty()) price = frictionStepPrice(price, friction[indexOf(from)], friction[indexOf(to)]);
  if (elevation.empty()) return price;
  return price * stepSlopeFactor(*rules_.slope, elevation[indexOf(from)], elevation[indexOf(to)], diagonal);
}

}  // namespace quorvane
