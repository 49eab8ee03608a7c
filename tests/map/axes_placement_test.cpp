// The axes of a georeferenced raster as placed on the picture, measured with
// Cairo's own text widths: awkward map coordinates of a warped raster still
// give labels inside the picture that overlap nothing and name their ticks.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "grid/geo_reference.hpp"
#include "grid/points_file.hpp"
#include "map/axes.hpp"

namespace quorvane {
namespace {

// A rectangle of `width` x `height` cells, every cell rock but two corners.
MapScene warpedScene(std::int32_t width, std::int32_t height, const std::array<double, 6>& transform) {
  const std::string text = "x,y,t\n0,0,0\n" + std::to_string(width - 1) + "," + std::to_string(height - 1) + ",0\n";
  GeoReference geo;
  geo.transform = transform;
  geo.width = width;
  geo.height = height;
  return MapScene(parsePointsText(text, "warped.tif"), "warped.tif", std::nullopt, std::nullopt, StepPrices(), geo);
}

bool overlap(const PixelBox& a, const PixelBox& b) {
  return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

std::string boxText(const PlacedText& placed) {
  return "\"" + placed.text + "\" at " + std::to_string(placed.box.left) + "," + std::to_string(placed.box.top) +
         " size " + std::to_string(placed.box.width) + " x " + std::to_string(placed.box.height);
}

// Each label reads as a number within half a tick step of its cell's centre.
// `least` of them at least.
void expectLabelsNameTheirCells(const std::vector<AxisTick>& ticks, std::size_t least, const GeoReference& geo,
                                bool alongX) {
  ASSERT_GE(ticks.size(), least);
  const double perCell = std::abs(alongX ? geo.transform[1] : geo.transform[5]);
  // A lone tick is to name its cell as closely as two ticks a cell apart.
  const double step = perCell * static_cast<double>(ticks.size() > 1 ? ticks[1].cell - ticks[0].cell : 1);
  for (const AxisTick& tick : ticks) {
    const auto index = static_cast<std::int32_t>(tick.cell);
    const MapXY centre = cellCentre(geo, alongX ? Point{index, 0} : Point{0, index});
    char* end = nullptr;
    const double read = std::strtod(tick.label.c_str(), &end);
    EXPECT_EQ(*end, '\0') << tick.label;
    EXPECT_LE(std::abs(read - (alongX ? centre.x : centre.y)), step / 2) << tick.label << " at " << tick.cell;
  }
}

TEST(PlacedAxes, AWarpedRastersLabelsFitThePictureOverlapNothingAndNameTheirCells) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  const AxisTextWidths widths = cairoTextWidths(cr);
  // Origins and cells of a gdalwarp output, north-up and south-up below zero.
  const std::array<double, 6> transforms[] = {
      {512345.123456789, 0.3333333333333, 0, 7012345.987654321, 0, -0.3333333333333},
      {-512345.123456789, 0.3333333333333, 0, -7012345.987654321, 0, 0.3333333333333},
  };
  struct Size {
    std::int32_t width;
    std::int32_t height;
    std::size_t leastX;  // the ticks there is room for
    std::size_t leastY;
  };
  // Large cells, a few pixels, one pixel and less than one per cell.
  const Size sizes[] = {{30, 20, 5, 20}, {300, 200, 5, 20}, {1500, 3, 10, 1}, {3000, 700, 10, 10}, {5, 2000, 1, 50}};
  for (const auto& transform : transforms) {
    for (const Size size : sizes) {
      SCOPED_TRACE(std::to_string(transform[0]) + ", " + std::to_string(size.width) + " x " +
                   std::to_string(size.height));
      const MapScene scene = warpedScene(size.width, size.height, transform);
      const MapLayout layout = axesLayout(scene, widths);
      const PlacedAxes axes = placeAxes(scene, layout, widths);
      ASSERT_EQ(axes.xLabels.size(), axes.ticks.x.size());
      ASSERT_EQ(axes.yLabels.size(), axes.ticks.y.size());
      expectLabelsNameTheirCells(axes.ticks.x, size.leastX, *scene.mapPlacement(), true);
      expectLabelsNameTheirCells(axes.ticks.y, size.leastY, *scene.mapPlacement(), false);

      std::vector<PlacedText> all = axes.xLabels;
      all.insert(all.end(), axes.yLabels.begin(), axes.yLabels.end());
      all.push_back(axes.xName);
      all.push_back(axes.yName);
      for (std::size_t k = 0; k < all.size(); ++k) {
        const PixelBox& box = all[k].box;
        EXPECT_GT(box.width, 0.0) << boxText(all[k]);
        EXPECT_GE(box.left, 0.0) << boxText(all[k]);
        EXPECT_GE(box.top, 0.0) << boxText(all[k]);
        EXPECT_LE(box.right(), layout.imageWidth()) << boxText(all[k]);
        EXPECT_LE(box.bottom(), layout.imageHeight()) << boxText(all[k]);
        EXPECT_FALSE(overlap(box, layout.grid())) << boxText(all[k]) << " covers the grid";
        EXPECT_FALSE(overlap(box, layout.legend())) << boxText(all[k]) << " covers the legend";
        for (std::size_t other = k + 1; other < all.size(); ++other) {
          EXPECT_FALSE(overlap(box, all[other].box)) << boxText(all[k]) << " covers " << boxText(all[other]);
        }
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Cell indices keep the margin that fits them, however long the coordinates
// of the same raster placed on the map would be.
TEST(PlacedAxes, CellIndexAxesKeepTheStandardMargin) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  const MapScene scene(parsePointsText("x,y,t\n0,0,0\n29,19,0\n", "plain.csv"), "plain.csv", std::nullopt, std::nullopt,
                       StepPrices());
  EXPECT_EQ(axesLayout(scene, cairoTextWidths(cr)).grid().left, MapLayout::kLeftAxisWidth);
  const MapScene placed = warpedScene(30, 20, {512345.123456789, 0.3333333333333, 0, 7012345.987654321, 0, -1.0 / 3});
  EXPECT_GT(axesLayout(placed, cairoTextWidths(cr)).grid().left, MapLayout::kLeftAxisWidth);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace quorvane
