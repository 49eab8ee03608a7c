// Step prices for every direction class, boundary angles included.
#include "search/step_price.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "support/step_prices.hpp"

namespace quorvane {
namespace {

using namespace quorvane::testing;  // the step prices

// Pins step prices down to the last bit, first as stored constants, then through `StepPrices`
// built from chosen axis prices, and last through `costFunction` on a table of single steps. A
// step's class comes from the gap between its angle and the flow, and a diagonal costs its class's
// axis price times the double nearest the square root of 2. Comparisons are exact throughout, so a
// reordered multiplication that rounds differently fails here.
TEST(StepCost, PricesAreTheExactDoubles) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(kAxisPrice[0]), 0x3FF0000000000000u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(kDiagonalPrice[0]), 0x3FF6A09E667F3BCDu);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(kAxisPrice[1]), 0x4006A09E667F3BCDu);
  // One unit in the last place above 4: the rounded root of 2, squared and doubled, does not come
  // back to 4.0, so a literal 4 would fail.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(kDiagonalPrice[1]), 0x4010000000000001u);
  // One unit in the last place below 1600, so the round number would fail here too.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(kAxisPrice[2]), 0x4098FFFFFFFFFFFFu);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(kDiagonalPrice[2]), 0x40A1AD7BC01366B7u);
}

TEST(StepPrices, ChosenFromAnyPositiveFiniteAxisPrices) {
  // The arguments go along, across, against. Across is dearer than against here, so the prices
  // need not rise in that order.
  const StepPrices prices = StepPrices::fromAxis(1, 2800, 2.5);
  EXPECT_EQ(prices.of(StepClass::kAcross, false), 2800.0);
  EXPECT_EQ(prices.of(StepClass::kAcross, true), 2800.0 * 0x1.6a09e667f3bcdp+0);
  EXPECT_EQ(prices.of(StepClass::kAgainst, true), 2.5 * 0x1.6a09e667f3bcdp+0);
  EXPECT_FALSE(prices.standard());
  EXPECT_TRUE(StepPrices().standard());
  // The step (0,0) -> (1,1) out of a flow of 180 is against it.
  EXPECT_EQ(CostFunction{prices}(Point{0, 0}, Point{1, 1}, 180), prices.of(StepClass::kAgainst, true));
  // NaN fails every ordered comparison, so a check written only as `price <= 0` would let it
  // through.
  for (const double refused : {0.0, -0.0, -1.0, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    EXPECT_THROW(StepPrices::fromAxis(1, 1, refused), std::invalid_argument) << refused;
    EXPECT_THROW(StepPrices::fromAxis(refused, 1, 1), std::invalid_argument) << refused;
    EXPECT_FALSE(StepPrices::acceptsFriction(refused)) << refused;
  }
  // The neighbours of 1 and 2800 show that a price is kept unrounded; 0x1p-1074 is the smallest
  // positive double, and 1e300 still leaves its diagonal finite.
  for (const double taken : {0.028, 0.9999999999999999, 2800.0000000000005, 1e-300, 1e300, 0x1p-1074}) {
    const StepPrices chosen = StepPrices::fromAxis(taken, 1, 1);
    EXPECT_EQ(chosen.of(StepClass::kAlong, false), taken);
    EXPECT_EQ(chosen.leastPrice(), std::min({taken, 1.0}));
    // The dearest step is a diagonal of the highest axis price: for 0.028 that is 1 times the
    // root, about 1.414.
    EXPECT_EQ(chosen.dearestPrice(), std::max(taken, 1.0) * 0x1.6a09e667f3bcdp+0);
    EXPECT_TRUE(StepPrices::acceptsFriction(taken)) << taken;
  }
}

struct Case {
  Point to;  // the step is from (0,0)
  std::int32_t flow;
  double cost;
};

class StepCostTable : public ::testing::TestWithParam<Case> {};

TEST_P(StepCostTable, PricesTheStep) {
  const Case& c = GetParam();
  EXPECT_EQ(costFunction(Point{0, 0}, c.to, c.flow), c.cost)
      << "to (" << c.to.x << "," << c.to.y << ") flow " << c.flow;
}

// The gap |flow - step angle| picks the class: up to 45 or exactly 315 is along, up to 90 or
// exactly 270 is across, and all else is against. Nothing else folds, so west (180) with flow -180
// has a gap of 360 and is against, though both point the same way. For INT32_MIN and a step east
// the gap is 2^31, which a 32-bit signed subtraction and absolute value could not hold.
INSTANTIATE_TEST_SUITE_P(
    Directions, StepCostTable,
    ::testing::Values(
        // east: step angle 0
        Case{{1, 0}, 0, kAlongAxis}, Case{{1, 0}, 45, kAlongAxis}, Case{{1, 0}, 46, kAcrossAxis},
        Case{{1, 0}, 90, kAcrossAxis}, Case{{1, 0}, 91, kAgainstAxis}, Case{{1, 0}, 180, kAgainstAxis},
        Case{{1, 0}, 270, kAcrossAxis}, Case{{1, 0}, 315, kAlongAxis}, Case{{1, 0}, 360, kAgainstAxis},
        Case{{1, 0}, -45, kAlongAxis}, Case{{1, 0}, 1, kAlongAxis},
        // west: step angle 180
        Case{{-1, 0}, 180, kAlongAxis}, Case{{-1, 0}, -180, kAgainstAxis}, Case{{-1, 0}, 90, kAcrossAxis},
        // north: step angle 90
        Case{{0, 1}, -135, kAgainstAxis}, Case{{0, 1}, -90, kAgainstAxis}, Case{{0, 1}, 135, kAlongAxis},
        // south: step angle -90
        Case{{0, -1}, 225, kAlongAxis}, Case{{0, -1}, 180, kAcrossAxis}, Case{{0, -1}, 270, kAgainstAxis},
        Case{{0, -1}, -90, kAlongAxis},
        // diagonals
        Case{{1, 1}, 45, kAlongDiag}, Case{{1, 1}, 0, kAlongDiag}, Case{{1, 1}, -45, kAcrossDiag},
        Case{{1, 1}, 180, kAgainstDiag}, Case{{1, 1}, -90, kAgainstDiag}, Case{{-1, -1}, 180, kAlongDiag},
        Case{{-1, -1}, 135, kAcrossDiag}, Case{{1, -1}, -45, kAlongDiag}, Case{{-1, 1}, 135, kAlongDiag},
        Case{{-1, 1}, -45, kAgainstDiag},
        // standing still counts as a step to -90 on the axis
        Case{{0, 0}, -90, kAlongAxis}, Case{{0, 0}, 90, kAgainstAxis},
        // angles at the limits of the 32-bit range do not wrap
        Case{{1, 0}, INT32_MIN, kAgainstAxis}, Case{{-1, 0}, INT32_MAX, kAgainstAxis}));

}  // namespace
}  // namespace quorvane
