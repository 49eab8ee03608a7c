// The axes' ticks: cell indices on a points file, the map coordinates of the
// cell centres on a georeferenced raster, spaced so that labels never touch.
#include "map/axes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/points_file.hpp"
#include "map_fixture.hpp"

namespace quorvane {
namespace {

// Labels as wide as 6 pixels a character.
double sixPixelsAChar(const std::string& text) { return 6.0 * static_cast<double>(text.size()); }

std::vector<std::string> labelsOf(const std::vector<AxisTick>& ticks) {
  std::vector<std::string> labels;
  for (const AxisTick& tick : ticks) labels.push_back(tick.label + "@" + std::to_string(tick.cell));
  return labels;
}

MapScene sceneOf(std::optional<GeoReference> placement) {
  return MapScene(parsePointsText(testing::kFixture, "fixture.csv"), "fixture.csv", std::nullopt, std::nullopt,
                  StepPrices(), std::move(placement));
}

TEST(AxisTicks, CountCellsWithoutAMapPlacement) {
  const AxisTicks ticks = axisTicks(sceneOf(std::nullopt), 32.0, sixPixelsAChar);
  EXPECT_EQ(labelsOf(ticks.x), (std::vector<std::string>{"0@0", "1@1", "2@2", "3@3", "4@4", "5@5"}));
  EXPECT_EQ(labelsOf(ticks.y), (std::vector<std::string>{"0@0", "1@1", "2@2", "3@3"}));
  EXPECT_EQ(ticks.xName, "x");
  EXPECT_EQ(ticks.yName, "y");
}

TEST(AxisTicks, NameTheMapCoordinatesOfCellCentresOnAGeoreferencedGrid) {
  // 6 x 4 cells of 25 m, the top-left corner at (500000, 7000100).
  GeoReference geo;
  geo.transform = {500000, 25, 0, 7000100, 0, -25};
  geo.width = 6;
  geo.height = 4;
  // Labels of 8 characters (48 px) need ticks 60 px apart: every other 32 px cell.
  const AxisTicks ticks = axisTicks(sceneOf(geo), 32.0, sixPixelsAChar);
  EXPECT_EQ(labelsOf(ticks.x), (std::vector<std::string>{"500012.5@0", "500062.5@2", "500112.5@4"}));
  EXPECT_EQ(labelsOf(ticks.y), (std::vector<std::string>{"7000012.5@0", "7000037.5@1", "7000062.5@2", "7000087.5@3"}));
  EXPECT_EQ(ticks.xName, "X");
  EXPECT_EQ(ticks.yName, "Y");
  // South-up, y's labels fall as the rows rise.
  geo.transform = {-100, 0.5, 0, 0, 0, 0.5};
  const AxisTicks southUp = axisTicks(sceneOf(geo), 32.0, sixPixelsAChar);
  EXPECT_EQ(labelsOf(southUp.x).front(), "-99.75@0");
  EXPECT_EQ(labelsOf(southUp.y), (std::vector<std::string>{"1.75@0", "1.25@1", "0.75@2", "0.25@3"}));
}

TEST(AxisTicks, MapXTicksAreSpacedForTheirWidestLabelNotOnlyTheEnds) {
  GeoReference geo;
  geo.transform = {500000, 25, 0, 7000100, 0, -25};
  geo.width = 6;
  geo.height = 4;
  // The label at the third column's centre, far wider than those at the ends.
  const auto wideInTheMiddle = [](const std::string& text) {
    return sixPixelsAChar(text) + (text == "500062.5" ? 60.0 : 0.0);
  };
  const AxisTicks ticks = axisTicks(sceneOf(geo), 32.0, wideInTheMiddle);
  ASSERT_GE(ticks.x.size(), 2u);
  for (std::size_t k = 1; k < ticks.x.size(); ++k) {
    const double apart = 32.0 * static_cast<double>(ticks.x[k].cell - ticks.x[k - 1].cell);
    EXPECT_GE(apart, (wideInTheMiddle(ticks.x[k].label) + wideInTheMiddle(ticks.x[k - 1].label)) / 2 + 12.0)
        << ticks.x[k - 1].label << " and " << ticks.x[k].label;
  }
  EXPECT_EQ(labelsOf(ticks.x), (std::vector<std::string>{"500012.5@0", "500137.5@5"}));
}

TEST(MapLabels, ShowTheDecimalsTheTickStepNeeds) {
  struct Case {
    std::vector<double> values;
    double step;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      // Cells of a third of a unit: a digit below the step's, not all seventeen.
      {{7012345.820987654, 7012345.487654321}, 0.3333333333333, {"7012345.82", "7012345.49"}},
      {{512345.2901234557, 512346.9567901223}, 1.6666666666665, {"512345.3", "512347.0"}},
      {{512345.2901234557, 512348.623456789}, 3.333333333333, {"512345.3", "512348.6"}},
      {{512345.2901234557, 512378.623456789}, 33.33333333333, {"512345", "512379"}},
      // Centres of round cells read back exactly with one digit more.
      {{500012.5, 500062.5}, 50, {"500012.5", "500062.5"}},
      {{1.75, 1.25, 0.75}, 0.5, {"1.75", "1.25", "0.75"}},
      {{2, 4, 6}, 2, {"2", "4", "6"}},
      // One count of decimals for all, and no sign on a zero.
      {{-0.5, 0.0, 0.5, 1.0}, 0.5, {"-0.5", "0.0", "0.5", "1.0"}},
      {{-0.0012, 0.3321}, 0.3333, {"0.00", "0.33"}},
      // Tiny cells, in degrees.
      {{12.000000512345678, 12.000001512345678}, 1e-6, {"12.0000005", "12.0000015"}},
      {{1e20, 2.5e20}, 1.5e20, {"1e+20", "2.5e+20"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapLabels(c.values, c.step), c.labels) << "step " << c.step;
  }
}

}  // namespace
}  // namespace quorvane
