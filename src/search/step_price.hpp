// The flow-aware price of one step: cheap with the flow, dear across it, very
// dear against it; the six standard prices and the prices a run may choose.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "grid/point.hpp"
#include "grid/points_file.hpp"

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

// The class by the true angle between the flow and the step, folded into
// 0..180: along up to 45, across up to 90, against beyond. For a folded flow
// (see flow_angles.hpp); on the multiples of 45 from -135 to 180 it agrees
// with classifyStep.
StepClass classifyStepByAngle(std::int64_t dx, std::int64_t dy, std::int32_t flowAngle);

// The double nearest sqrt(2): a diagonal step costs its class's axis price
// times this, rounded once.
inline constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// The six standard step prices as exact doubles. A diagonal is the axis price
// times kSqrt2; across is twice that; against is the double just below 1600
// (and its diagonal), so that sums match to the last bit.
inline constexpr double kAxisPrice[3] = {0x1.0p+0, 0x1.6a09e667f3bcdp+1, 0x1.8ffffffffffffp+10};
inline constexpr double kDiagonalPrice[3] = {0x1.6a09e667f3bcdp+0, 0x1.0000000000001p+2, 0x1.1ad7bc01366b7p+11};

inline double stepPrice(StepClass stepClass, bool diagonal) {
  const auto c = static_cast<std::uint8_t>(stepClass);
  return diagonal ? kDiagonalPrice[c] : kAxisPrice[c];
}

// The step prices of one run: an axis and a diagonal price per class. Default
// constructed it holds the six standard prices; fromAxis builds any other
// set of positive finite prices. The classes need not be ordered: a run may
// make going with the flow dearer than going against it.
class StepPrices {
 public:
  // A price or a friction the searches take: positive and finite (false
  // for NaN). The searches' queue fits itself to the spread of the steps
  // (queueShapeFor), so no other bound holds.
  static constexpr bool acceptsAxisPrice(double price) {
    return price > 0 && price <= std::numeric_limits<double>::max();
  }
  static constexpr bool acceptsFriction(double friction) { return acceptsAxisPrice(friction); }

  // The cheapest and the dearest of the six prices: an axis price and a
  // diagonal one.
  constexpr double leastPrice() const {
    return std::min({axis_[0], axis_[1], axis_[2], diagonal_[0], diagonal_[1], diagonal_[2]});
  }
  constexpr double dearestPrice() const {
    return std::max({axis_[0], axis_[1], axis_[2], diagonal_[0], diagonal_[1], diagonal_[2]});
  }

  constexpr StepPrices() = default;

  // The prices with these axis prices per class, each diagonal the axis
  // price times kSqrt2. Throws std::invalid_argument unless acceptsAxisPrice
  // holds for all three.
  static constexpr StepPrices fromAxis(double along, double across, double against) {
    if (!acceptsAxisPrice(along) || !acceptsAxisPrice(across) || !acceptsAxisPrice(against)) {
      throw std::invalid_argument("a step price must be positive and finite");
    }
    StepPrices prices;
    prices.axis_ = {along, across, against};
    for (std::size_t c = 0; c < 3; ++c) prices.diagonal_[c] = prices.axis_[c] * kSqrt2;
    return prices;
  }

  constexpr double axis(StepClass stepClass) const { return axis_[static_cast<std::uint8_t>(stepClass)]; }
  constexpr double of(StepClass stepClass, bool diagonal) const {
    const auto c = static_cast<std::uint8_t>(stepClass);
    return diagonal ? diagonal_[c] : axis_[c];
  }
  constexpr bool standard() const { return *this == StepPrices(); }

  friend constexpr bool operator==(const StepPrices&, const StepPrices&) = default;

 private:
  std::array<double, 3> axis_ = {kAxisPrice[0], kAxisPrice[1], kAxisPrice[2]};
  std::array<double, 3> diagonal_ = {kDiagonalPrice[0], kDiagonalPrice[1], kDiagonalPrice[2]};
};

// The standard prices are the ones their axis prices give, to the last bit.
static_assert(StepPrices::fromAxis(kAxisPrice[0], kAxisPrice[1], kAxisPrice[2]) == StepPrices());

// A step's price with friction: its price without, times the mean friction
// of the cell it leaves and the cell it enters. Every engine prices it so.
inline double frictionStepPrice(double price, double leftFriction, double enteredFriction) {
  return price * ((leftFriction + enteredFriction) / 2);
}

// The factor of a step's grade under `rule`: Tobler's, or its table's,
// linear between rows and clamped at the ends.
double slopeFactor(const SlopeRule& rule, double grade);
// The factor of a step from a cell at elevation `left` to one at `entered`:
// its grade is their difference over the step's horizontal length.
inline double stepSlopeFactor(const SlopeRule& rule, double left, double entered, bool diagonal) {
  const double length = diagonal ? rule.stepLength * kSqrt2 : rule.stepLength;
  return slopeFactor(rule, (entered - left) / length);
}

// The step cost with `prices`: price of moving from `from` to the
// neighbouring `to` when the cell left has flow `flowAngle`. costFunction is
// the one with the standard prices:
//   costFunction({0,0}, {1,0}, 0)   == 1.0                 (with the flow)
//   costFunction({0,0}, {1,0}, 90)  == 2.8284271247461903  (across)
//   costFunction({0,0}, {1,0}, 180) == 1599.9999999999998  (against)
struct CostFunction {
  StepPrices prices;
  double operator()(Point from, Point to, std::int32_t flowAngle) const;
};

inline constexpr CostFunction costFunction{};

}  // namespace quorvane
