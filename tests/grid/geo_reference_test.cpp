// Cells to map positions and back: which way y runs, where a cell's centre
// lies, who owns an edge, and what falls outside.
#include "grid/geo_reference.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/print_point.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

GeoReference northUp() {
  GeoReference geo;
  geo.transform = {100, 2, 0, 50, 0, -2};  // 2 map units per cell, top-left corner at (100, 50)
  geo.width = 3;
  geo.height = 2;
  return geo;
}

TEST(PixelGeoReference, PutsCellCentresAtHalfUnitsWithYUp) {
  const GeoReference geo = pixelGeoReference(4, 3);
  for (std::int32_t y = 0; y < 3; ++y) {
    for (std::int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(cellCentre(geo, Point{x, y}), (MapXY{x + 0.5, y + 0.5})) << pointText(Point{x, y});
    }
  }
  EXPECT_TRUE(geo.projectionWkt.empty());
}

TEST(CellCentre, CellZeroZeroIsTheBottomLeftOfANorthUpRaster) {
  const GeoReference geo = northUp();
  // Column 0 of the bottom raster row (row 1): x from 100 to 102, y from 46 to 48.
  EXPECT_EQ(cellCentre(geo, Point{0, 0}), (MapXY{101, 47}));
  // Column 2 of the top raster row (row 0): x from 104 to 106, y from 48 to 50.
  EXPECT_EQ(cellCentre(geo, Point{2, 1}), (MapXY{105, 49}));
}

// Every cell's centre leads back to that cell, whatever the transform.
struct TransformCase {
  const char* name;
  std::array<double, 6> transform;
};

void PrintTo(const TransformCase& transform, std::ostream* out) { *out << transform.name; }

class EveryTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(EveryTransform, CellCentresLeadBackToTheirCells) {
  GeoReference geo;
  geo.transform = GetParam().transform;
  geo.width = 5;
  geo.height = 4;
  for (std::int32_t y = 0; y < geo.height; ++y) {
    for (std::int32_t x = 0; x < geo.width; ++x) {
      const MapXY centre = cellCentre(geo, Point{x, y});
      EXPECT_EQ(cellContaining(geo, centre), (Point{x, y})) << pointText(Point{x, y});
    }
  }
  // One cell beyond each side of the raster, through the cell next to it.
  const auto beyond = [&](Point cell, double dColumn, double dRow) {
    const MapXY centre = cellCentre(geo, cell);
    const auto& t = geo.transform;
    return MapXY{centre.x + dColumn * t[1] + dRow * t[2], centre.y + dColumn * t[4] + dRow * t[5]};
  };
  EXPECT_FALSE(cellContaining(geo, beyond(Point{0, 0}, -1, 0)));
  EXPECT_FALSE(cellContaining(geo, beyond(Point{4, 0}, 1, 0)));
  EXPECT_FALSE(cellContaining(geo, beyond(Point{0, 0}, 0, 1)));
  EXPECT_FALSE(cellContaining(geo, beyond(Point{0, 3}, 0, -1)));
}

INSTANTIATE_TEST_SUITE_P(Transforms, EveryTransform,
                         ::testing::Values(TransformCase{"NorthUp", {500000, 10, 0, 7000000, 0, -10}},
                                           TransformCase{"SouthUp", {-20, 0.5, 0, -30, 0, 0.5}},
                                           TransformCase{"Rotated", {1000, 8, 6, 2000, 6, -8}},
                                           TransformCase{"Pixel", {0, 1, 0, 4, 0, -1}}),
                         [](const auto& test) { return std::string(test.param.name); });

// A point on the edge between two cells belongs to the one further right on
// the map, or further up; so the grid holds its left and bottom outer edges.
TEST(CellContaining, AnEdgeBelongsToTheCellRightOfOrAboveIt) {
  struct Case {
    const char* what;
    std::array<double, 6> transform;  // 3 x 2 cells of 2 map units; unrotated, x 100..106 and y 46..50
    MapXY position;
    std::optional<Point> cell;
  };
  constexpr std::array<double, 6> kNorthUp{100, 2, 0, 50, 0, -2};
  constexpr std::array<double, 6> kSouthUp{100, 2, 0, 46, 0, 2};     // raster row 0 at the bottom
  constexpr std::array<double, 6> kMirrored{106, -2, 0, 50, 0, -2};  // columns run right to left
  const std::vector<Case> cases = {
      {"north-up, column 0 | column 1", kNorthUp, {102, 49}, Point{1, 1}},
      {"north-up, row 0 | row 1", kNorthUp, {101, 48}, Point{0, 1}},
      {"north-up, corner of four", kNorthUp, {102, 48}, Point{1, 1}},
      {"north-up, left outer edge", kNorthUp, {100, 47}, Point{0, 0}},
      {"north-up, bottom outer edge", kNorthUp, {103, 46}, Point{1, 0}},
      {"north-up, bottom-left corner", kNorthUp, {100, 46}, Point{0, 0}},
      {"north-up, right outer edge", kNorthUp, {106, 47}, std::nullopt},
      {"north-up, top outer edge", kNorthUp, {101, 50}, std::nullopt},
      // Tool y counts raster rows from the bottom of the array, which is the
      // north of a south-up raster: the cell above on the map has the smaller y.
      {"south-up, row 0 | row 1", kSouthUp, {101, 48}, Point{0, 0}},
      {"south-up, bottom outer edge", kSouthUp, {101, 46}, Point{0, 1}},
      {"south-up, top outer edge", kSouthUp, {101, 50}, std::nullopt},
      {"mirrored, column 0 | column 1", kMirrored, {104, 49}, Point{0, 1}},
      {"mirrored, left outer edge", kMirrored, {100, 49}, Point{2, 1}},
      {"mirrored, right outer edge", kMirrored, {106, 49}, std::nullopt},
      // Columns running north and rows running east (x 100..104, y 46..52):
      // the edge between columns runs east-west and goes to the cell above it.
      {"rotated a quarter turn, column edge", {100, 0, 2, 46, 2, 0}, {101, 48}, Point{1, 1}},
      {"rotated a quarter turn, row edge", {100, 0, 2, 46, 2, 0}, {102, 47}, Point{0, 0}},
      {"pixel, whole coordinates", pixelGeoReference(3, 2).transform, {2, 1}, Point{2, 1}},
      {"pixel, the origin", pixelGeoReference(3, 2).transform, {0, 0}, Point{0, 0}},
      {"pixel, top outer edge", pixelGeoReference(3, 2).transform, {1, 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    GeoReference geo;
    geo.transform = c.transform;
    geo.width = 3;
    geo.height = 2;
    EXPECT_EQ(cellContaining(geo, c.position), c.cell) << c.what;
  }
}

TEST(CellContaining, NoCellForNonNumbersOrAFlatTransform) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(cellContaining(northUp(), MapXY{nan, 49}));
  EXPECT_FALSE(cellContaining(northUp(), MapXY{101, std::numeric_limits<double>::infinity()}));
  GeoReference flat = northUp();
  flat.transform = {100, 2, 4, 50, 1, 2};  // columns and rows along the same direction
  EXPECT_FALSE(cellContaining(flat, MapXY{101, 49}));
}

TEST(MapPointText, ReadsBackAsTheSameNumbers) {
  EXPECT_EQ(mapPointText(MapXY{1.5, -2}), "(1.5, -2)");
  const MapXY awkward{0.1 + 0.2, 6999985.000000001};
  const std::string text = mapPointText(awkward);
  double x = 0;
  double y = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "(%lf, %lf)", &x, &y), 2) << text;
  EXPECT_EQ(x, awkward.x);
  EXPECT_EQ(y, awkward.y);
}

TEST(SquareCells, AreSquaresAlongTheMapsAxesUpToRounding) {
  struct Case {
    std::array<double, 6> transform;
    bool square;
  };
  const std::vector<Case> cases = {
      {{100, 2, 0, 50, 0, -2}, true},                     // north-up
      {{100, 2, 0, 50, 0, 2}, true},                      // south-up
      {{100, -2, 0, 50, 0, -2}, true},                    // mirrored east-west
      {{100, 0.1, 0, 50, 0, -0.1000000000000001}, true},  // a transform written as decimals
      {{100, 2, 0, 50, 0, -2.00001}, false},
      {{100, 2, 0, 50, 0, -3}, false},
      {{100, 2, 1e-7, 50, 0, -2}, false},  // sheared
      {{100, 3, 4, 50, 4, -3}, false},     // square cells, turned
      {{100, 0, 0, 50, 0, 0}, false},      // degenerate
  };
  for (const Case& c : cases) {
    GeoReference geo;
    geo.transform = c.transform;
    geo.width = 3;
    geo.height = 2;
    EXPECT_EQ(hasSquareCells(geo), c.square) << c.transform[1] << " " << c.transform[2] << " " << c.transform[5];
    if (c.square) {
      EXPECT_NO_THROW(requireSquareCells(geo, "g.tif"));
    } else {
      EXPECT_THROW(requireSquareCells(geo, "g.tif"), InputError);
    }
  }
}

TEST(ExtentText, SpansTheCornersOnEachAxis) {
  EXPECT_EQ(extentText(northUp()), "X 100 to 106, Y 46 to 50");
  GeoReference southUp = northUp();
  southUp.transform = {500000, 25, 0, 7000000, 0, 25};
  EXPECT_EQ(extentText(southUp), "X 500000 to 500075, Y 7000000 to 7000050");
  EXPECT_EQ(extentText(pixelGeoReference(4, 3)), "X 0 to 4, Y 0 to 3");
}

}  // namespace
}  // namespace quorvane
