// The picture's look beyond what it shows, read back from PNGs: cells dearer
// than a cost in a colour of their own, the scale bar of a grid placed on the
// map, and a size of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "map/colour_scale.hpp"
#include "map/layout.hpp"
#include "map/legend.hpp"
#include "map/map_scene.hpp"
#include "map/map_writer.hpp"
#include "map/palette.hpp"
#include "map_fixture.hpp"
#include "picture_reader.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::describe;
using testing::eightBit;
using testing::near;
using testing::Picture;
using testing::Rgb8;
using testing::TempDir;

// The source is fixed at (0,0), so every fixture cell it can reach has a cost to colour. Without a
// placement the scene carries no georeference and distances stay in cells.
MapScene fixtureScene(std::optional<GeoReference> placement = std::nullopt) {
  return MapScene(parsePointsText(testing::kFixture, "fixture.csv"), "fixture.csv", Point{0, 0}, std::nullopt,
                  StepPrices(), std::move(placement));
}

// Every call overwrites the same look.png in `dir`. That is fine because Picture loads all the
// pixels in its constructor, so one drawn earlier stays valid after the next call.
Picture drawn(const TempDir& dir, const MapScene& scene) {
  const std::string path = dir.file("look.png");
  writeMapFile(scene, path, MapFormat::kPng);
  return Picture(path);
}

// How many pixels of `box` are near `colour`.
int pixelsOf(const Picture& picture, const PixelBox& box, Rgb8 colour) {
  // Box edges are truncated to whole pixels. The right and bottom are clipped to the picture but
  // the left and top are not, so `box` must not start at a negative coordinate.
  int count = 0;
  for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom()) && y < picture.height(); ++y) {
    for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right()) && x < picture.width(); ++x) {
      count += near(picture.at(x, y), colour) ? 1 : 0;
    }
  }
  return count;
}

// The longest run of pixels near `colour` along one row of `box`.
int longestRun(const Picture& picture, const PixelBox& box, Rgb8 colour) {
  int longest = 0;
  for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom()) && y < picture.height(); ++y) {
    // The run starts afresh on each row, so ink at the end of one row never joins ink at the start
    // of the next.
    int run = 0;
    for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right()) && x < picture.width(); ++x) {
      run = near(picture.at(x, y), colour) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

TEST(MapLook, CellsDearerThanTheCostAreHighlightedAndShownInTheLegend) {
  const TempDir dir;
  MapScene scene = fixtureScene();
  // The limit is strict: at 3.0 the cell of cost 3 keeps its scale colour, and the cell of cost 4
  // is the first to change.
  scene.setLook(MapLook{.highlightAbove = 3.0});
  const Picture picture = drawn(dir, scene);
  const MapLayout layout(scene.shape());
  // Built from the full maximum cost, so the cost 3 case also fails if highlighting rescales the
  // remaining colours.
  const LogCostScale scale(scene.maxCost());
  const Rgb8 highlight = eightBit(palette::kHighlight);
  struct Case {
    Point cell;
    Rgb8 colour;
  };
  const Case cases[] = {
      {{0, 0}, eightBit(viridis(0.0))},                  // the source, cost 0
      {{3, 0}, eightBit(viridis(scale.position(3.0)))},  // cost 3, not above it
      {{4, 0}, highlight},                               // cost 4
      {{5, 3}, highlight},                               // the dearest
      {{0, 3}, eightBit(palette::kUnreachable)},         // no cost at all
      {{2, 2}, eightBit(palette::kBlocked)},
  };
  for (const Case& c : cases) {
    const Rgb8 got = picture.dominant(layout.cellBox(c.cell));
    EXPECT_TRUE(near(got, c.colour)) << pointText(c.cell) << ": got " << describe(got) << ", expected "
                                     << describe(c.colour);
  }
  // Only the legend's box is counted, so highlighted cells in the grid cannot satisfy this.
  EXPECT_GT(pixelsOf(picture, layout.legend(), highlight), 100) << "the legend's swatch";
  const Picture plain = drawn(dir, fixtureScene());
  // Searching the whole picture, legend included, also shows that no ordinary colour comes within
  // rounding of the highlight.
  EXPECT_EQ(pixelsOf(plain, PixelBox{0, 0, 1.0 * plain.width(), 1.0 * plain.height()}, highlight), 0);
}

TEST(MapLook, AGridPlacedOnTheMapHasAScaleBarAPointsFileNone) {
  const TempDir dir;
  // 25 m cells drawn 32 px wide: the longest round distance up to 150 px is
  // 100 m, 128 px, its dark first half 64 px.
  GeoReference placed;
  // In GDAL's order: left edge, cell width, 0, top edge, 0, negative cell height. Four rows of 25
  // m down from 7000100 put the bottom edge at 7000000.
  placed.transform = {500000, 25, 0, 7000100, 0, -25};
  placed.projectionWkt = R"(PROJCS["UTM 33N",UNIT["metre",1,AUTHORITY["EPSG","9001"]]])";
  placed.width = 6;
  placed.height = 4;
  const MapScene onTheMap = fixtureScene(placed);
  const MapScene inCells = fixtureScene();
  const Rgb8 ink = eightBit(palette::kText);
  const Picture withBar = drawn(dir, onTheMap);
  // The pixel lengths below hold only at this cell size: 100 m is 4 cells, 4 x 32 = 128 px, and
  // half of that is 64.
  ASSERT_EQ(MapLayout(onTheMap.shape()).cellSize(), 32.0);
  const int bar = longestRun(withBar, MapLayout(onTheMap.shape()).legend(), ink);
  EXPECT_GE(bar, 63);
  EXPECT_LE(bar, 66);
  const Picture without = drawn(dir, inCells);
  // With no bar, the longest run of ink left in the legend stays well under 63, so other marks
  // could not have passed for the bar above.
  EXPECT_LT(longestRun(without, MapLayout(inCells.shape()).legend(), ink), 45);
}

TEST(MapLook, TheScaleBarIsARoundDistanceInTheGridsUnits) {
  struct Case {
    double cellUnits;
    double cellPixels;
    const char* wkt;
    double units;
    double pixels;
    std::string unit;
  };
  // The bar is the longest round distance within 150 px. At 0.25 units per 10 px, one unit is 40
  // px: 2 units take 80 px and 5 would take 200, while 3 would fit at 120 but does not count as
  // round. An empty projection gives "map units".
  const Case cases[] = {
      {25.0, 32.0, R"(PROJCS["x",UNIT["metre",1]])", 100.0, 128.0, "m"},
      {1.0, 0.5, R"(PROJCS["x",UNIT["US survey foot",0.3048006]])", 200.0, 100.0, "US ft"},
      {0.25, 10.0, "", 2.0, 80.0, "map units"},
      {3.0, 1.0, R"(GEOGCS["x",UNIT["degree",0.0174]])", 200.0, 200.0 / 3.0, "\u00b0"},
  };
  for (const Case& c : cases) {
    GeoReference geo;
    geo.transform = {0, c.cellUnits, 0, 100, 0, -c.cellUnits};
    geo.projectionWkt = c.wkt;
    const ScaleBar bar = scaleBarFor(geo, c.cellPixels);
    EXPECT_DOUBLE_EQ(bar.units, c.units) << c.wkt;
    EXPECT_DOUBLE_EQ(bar.pixels, c.pixels) << c.wkt;
    EXPECT_EQ(bar.unit, c.unit);
  }
}

TEST(MapLook, ASizeOfItsOwnIsFilledOrRefusedWhenTooSmall) {
  MapShape shape{6, 4, true, false};
  shape.size = PictureSize{1200, 900};
  const MapLayout large(shape);
  EXPECT_EQ(large.imageWidth(), 1200);
  EXPECT_EQ(large.imageHeight(), 900);
  EXPECT_GT(large.cellSize(), MapLayout::kMaxCellSize) << "cells grow to fill it";
  EXPECT_LE(large.legend().bottom(), 900.0);
  EXPECT_LE(large.grid().right(), large.legend().left);
  // `shape` still asks for 1200 x 900 here, so the least size has to come from what the picture
  // holds; an echo of the request would fail the refusals below.
  const PictureSize least = MapLayout::leastSize(shape);
  shape.size = least;
  // The braces matter: as a statement, MapLayout(shape) would declare a new variable called shape
  // instead of building a layout from this one.
  EXPECT_NO_THROW(MapLayout{shape});
  // One side at a time goes a pixel under its least while the other stays at its own, so each
  // limit is shown to be exact and checked separately.
  shape.size = PictureSize{least.width - 1, least.height};
  EXPECT_THROW(MapLayout{shape}, InputError);
  shape.size = PictureSize{least.width, least.height - 1};
  EXPECT_THROW(MapLayout{shape}, InputError);
}

}  // namespace
}  // namespace quorvane
