// The cost colour scale: viridis's ends and order, and the logarithmic axis with its ticks.
#include "map/colour_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "picture_reader.hpp"

namespace quorvane {
namespace {

using testing::eightBit;
using testing::Rgb8;

// The two ends must match to the byte, while the midpoint is held only within the tolerance of
// testing::near. Inputs outside 0 to 1 take the colour of the nearer end.
TEST(Viridis, EndsAtThePublishedColoursAndClampsBeyondThem) {
  EXPECT_EQ(eightBit(viridis(0.0)), (Rgb8{0x44, 0x01, 0x54}));
  EXPECT_EQ(eightBit(viridis(1.0)), (Rgb8{0xfd, 0xe7, 0x25}));
  EXPECT_TRUE(testing::near(eightBit(viridis(0.5)), Rgb8{0x21, 0x91, 0x8c}));
  EXPECT_EQ(viridis(-3.0), viridis(0.0));
  EXPECT_EQ(viridis(7.0), viridis(1.0));
  // NaN compares false with every bound, so a clamp made of comparisons can let it through; here
  // it must come out as the bottom colour.
  EXPECT_EQ(viridis(std::numeric_limits<double>::quiet_NaN()), viridis(0.0));
}

TEST(Viridis, GrowsLighterAllTheWayWithoutJumps) {
  Rgb previous = viridis(0.0);
  for (int i = 1; i <= 1000; ++i) {
    const Rgb next = viridis(i / 1000.0);
    EXPECT_GT(luminanceOf(next), luminanceOf(previous)) << "at " << i / 1000.0;
    // The three channels together may move by less than 0.01 per thousandth, and the strict
    // luminance check above also rules out flat stretches.
    EXPECT_LT(std::abs(next.r - previous.r) + std::abs(next.g - previous.g) + std::abs(next.b - previous.b), 0.01)
        << "at " << i / 1000.0;
    previous = next;
  }
}

TEST(LogCostScale, PlacesZeroAtTheBottomAndTheDearestAtTheTop) {
  const LogCostScale scale(1600.0);
  EXPECT_EQ(scale.position(0.0), 0.0);
  EXPECT_DOUBLE_EQ(scale.position(1600.0), 1.0);
  EXPECT_EQ(scale.position(1e9), 1.0);
  EXPECT_EQ(scale.position(-5.0), 0.0);
  // Logarithmic: one step with the flow already climbs a tenth of the way,
  // and each factor of ten adds the same distance.
  EXPECT_NEAR(scale.position(1.0), std::log(2.0) / std::log(1601.0), 1e-12);
  // Positions are logs of the cost plus one, so costs one short of a power of ten make the ratios
  // exact: 1000/100 and 100/10 each add ln 10 / ln 1601, about 0.312.
  EXPECT_NEAR(scale.position(999.0) - scale.position(99.0), scale.position(99.0) - scale.position(9.0), 0.01);
  double previous = 0.0;
  for (double cost = 0.5; cost <= 1600.0; cost *= 1.5) {
    EXPECT_GT(scale.position(cost), previous) << cost;
    previous = scale.position(cost);
  }
}

// A largest cost of 0 would make the divisor log(1 + 0) zero, and a negative or infinite one gives
// no usable divisor either. All three must fall back to position 0 and a single tick.
TEST(LogCostScale, AScaleWithNothingButTheSourcePutsEverythingAtZero) {
  for (const double maxCost : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
    const LogCostScale scale(maxCost);
    EXPECT_EQ(scale.position(0.0), 0.0);
    EXPECT_EQ(scale.position(5.0), 0.0);
    EXPECT_EQ(scale.ticks(), std::vector<double>{0.0});
  }
}

// A power is dropped when it crowds 0 or the maximum. For 8038.9 the tick 1 would sit at ln 2 / ln
// 8039.9, about 0.077, and goes; for 1100 it sits at about 0.099 and stays. A maximum that is
// itself a power of ten, such as 1, appears once.
TEST(LogCostScale, TicksArePowersOfTenBetweenZeroAndTheDearestSpacedApart) {
  struct Case {
    double maxCost;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {1.0, {0.0, 1.0}},
      {5.0, {0.0, 1.0, 5.0}},
      {8038.9, {0.0, 10.0, 100.0, 1000.0, 8038.9}},  // 1 would print on top of 0
      {1100.0, {0.0, 1.0, 10.0, 100.0, 1100.0}},     // 1000 would print on top of 1100
      {2e6, {0.0, 10.0, 100.0, 1000.0, 1e4, 1e5, 2e6}},
  };
  for (const Case& c : cases) {
    const LogCostScale scale(c.maxCost);
    EXPECT_EQ(scale.ticks(), c.ticks) << "max " << c.maxCost;
  }
}

}  // namespace
}  // namespace quorvane
