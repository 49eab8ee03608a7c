// The flow-aware price of one step: cheap with the flow, dear across it, very dear against it.
#pragma once

#include <cstdint>

#include "grid/point.hpp"

namespace quorvane {

// How a step's direction relates to the flow of the cell it leaves.
enum class StepClass : std::uint8_t { kAlong = 0, kAcross = 1, kAgainst = 2 };

// Step direction in degrees, from the signs of dx and dy only: 0 along +x,
// 90 along +y, 180 along -x, -90 along -y (also for dx = dy = 0), and the
// diagonals 45, -45, 135, -135.
std::int32_t stepAngle(std::int64_t dx, std::int64_t dy);

// D = |flowAngle - stepAngle| as a plain integer difference, no folding round
// the circle except for the two values that a flow of 180 or -135 produces:
// along if D <= 45 or D == 315, across if D == 270 or D <= 90, else against.
StepClass classifyStep(std::int64_t dx, std::int64_t dy, std::int32_t flowAngle);

// The six step prices as exact doubles. A diagonal is the axis price times the
// double nearest sqrt(2); across is twice that; against is the double just
// below 1600 (and its diagonal), so that sums match to the last bit.
inline constexpr double kAxisPrice[3] = {0x1.0p+0, 0x1.6a09e667f3bcdp+1, 0x1.8ffffffffffffp+10};
inline constexpr double kDiagonalPrice[3] = {0x1.6a09e667f3bcdp+0, 0x1.0000000000001p+2, 0x1.1ad7bc01366b7p+11};

inline double stepPrice(StepClass stepClass, bool diagonal) {
  const auto c = static_cast<std::uint8_t>(stepClass);
  return diagonal ? kDiagonalPrice[c] : kAxisPrice[c];
}

// The step cost the system uses: price of moving from `from` to the
// neighbouring `to` when the cell left has flow `flowAngle`.
//   costFunction({0,0}, {1,0}, 0)   == 1.0                 (with the flow)
//   costFunction({0,0}, {1,0}, 90)  == 2.8284271247461903  (across)
//   costFunction({0,0}, {1,0}, 180) == 1599.9999999999998  (against)
struct CostFunction {
  double operator()(Point from, Point to, std::int32_t flowAngle) const;
};

inline constexpr CostFunction costFunction{};

}  // namespace quorvane
