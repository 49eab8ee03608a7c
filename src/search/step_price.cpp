// Step classification and pricing.
#include "search/step_price.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvane {

// Testing the zero cases first leaves only true diagonals for the last two returns.
std::int32_t stepAngle(std::int64_t dx, std::int64_t dy) {
  if (dx == 0) return dy > 0 ? 90 : -90;
  if (dy == 0) return dx > 0 ? 0 : 180;
  if (dx > 0) return dy > 0 ? 45 : -45;
  return dy > 0 ? 135 : -135;
}

StepClass classifyStep(std::int64_t dx, std::int64_t dy, std::int32_t flowAngle) {
  std::int64_t d = static_cast<std::int64_t>(flowAngle) - stepAngle(dx, dy);
  if (d < 0) d = -d;
  // A flow of 180 with a step of -135 gives 315, though the directions lie only 45 apart.
  if (d <= 45 || d == 315) return StepClass::kAlong;
  if (d == 270 || d <= 90) return StepClass::kAcross;
  return StepClass::kAgainst;
}

StepClass classifyStepByAngle(std::int64_t dx, std::int64_t dy, std::int32_t flowAngle) {
  // The remainder keeps its sign, so d lies within -359..359 before the folding: 315 becomes 45.
  std::int64_t d = (static_cast<std::int64_t>(flowAngle) - stepAngle(dx, dy)) % 360;
  if (d < 0) d = -d;
  if (d > 180) d = 360 - d;
  if (d <= 45) return StepClass::kAlong;
  if (d <= 90) return StepClass::kAcross;
  return StepClass::kAgainst;
}

double CostFunction::operator()(Point from, Point to, std::int32_t flowAngle) const {
  // 64-bit differences: only the signs matter, and they must not overflow.
  const std::int64_t dx = static_cast<std::int64_t>(to.x) - from.x;
  const std::int64_t dy = static_cast<std::int64_t>(to.y) - from.y;
  return prices.of(classifyStep(dx, dy, flowAngle), dx != 0 && dy != 0);
}

double slopeFactor(const SlopeRule& rule, double grade) {
  const auto& table = rule.table;
  // The divisor scales the curve so that level ground costs exactly 1; the minimum, about 0.84, is
  // at a grade of -0.05.
  if (table.empty()) return std::exp(3.5 * std::fabs(grade + 0.05)) / std::exp(3.5 * 0.05);
  // Written as a negation so that a NaN grade also takes the first row's factor.
  if (!(grade > table.front().first)) return table.front().second;
  if (grade >= table.back().first) return table.back().second;
  // Needs rows sorted by ascending grade. The two clamps above ensure a row on either side, and g0
  // <= grade < g1 keeps the divisor below nonzero.
  const auto above = std::upper_bound(table.begin(), table.end(), grade,
                                      [](double g, const std::pair<double, double>& row) { return g < row.first; });
  const auto& [g1, f1] = *above;
  const auto& [g0, f0] = *(above - 1);
  return f0 + (f1 - f0) * ((grade - g0) / (g1 - g0));
}

}  // namespace quorvane
