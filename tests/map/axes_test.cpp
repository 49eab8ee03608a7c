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

}  // namespace
}  // namespace quorvane
