// Route lines, checked by reading them back with GDAL: the cell centres in
// map coordinates, the attributes, the coordinate system, and refusals.
#include "gis/route_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gdal_fixture.hpp"
#include "route_reader.hpp"
#include "support/print_point.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::readRoute;
using testing::RouteFile;
using testing::TempDir;

// 10 units per cell, top-left corner at (500000, 7000000), two rows: the
// centre of cell (x, y) is at (500005 + 10x, 6999985 + 10y).
GeoReference utmGrid() {
  GeoReference geo;
  geo.transform = {500000, 10, 0, 7000000, 0, -10};
  geo.projectionWkt = testing::wktOfEpsg(32633);
  geo.width = 3;
  // The height enters each y coordinate: cell (x, 0) is in the second row from the top, whose
  // centre is at 7000000 - 15 = 6999985.
  geo.height = 2;
  return geo;
}

// The parameter is a file name, whose ending alone selects the format.
class EveryRouteFormat : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryRouteFormat, HoldsOneLineThroughTheCellCentres) {
  const TempDir dir;
  const std::string path = dir.file(GetParam());
  const std::vector<Point> cells = {{0, 0}, {1, 1}, {2, 1}, {2, 0}};
  // The cost is passed in, not worked out from the cells, and its many digits show whether the
  // format keeps them.
  writeRouteLine(path, cells, 123.456789012345, utmGrid());

  const RouteFile route = readRoute(path);
  EXPECT_EQ(route.layers, 1);
  EXPECT_EQ(route.features, 1);
  EXPECT_EQ(route.geometryType, "LINESTRING");
  // Cell (1, 1) lies in the top row: x = 500000 + 15, y = 7000000 - 5. A larger cell y gives a
  // larger map y.
  EXPECT_EQ(route.vertices,
            (std::vector<MapXY>{{500005, 6999985}, {500015, 6999995}, {500025, 6999995}, {500025, 6999985}}));
  EXPECT_DOUBLE_EQ(route.cost, 123.456789012345);
  EXPECT_EQ(route.cells, 4);
  EXPECT_TRUE(testing::sameCoordinateSystem(route.wkt, utmGrid().projectionWkt)) << route.wkt;
  EXPECT_TRUE(testing::quorvaneMemoryFiles().empty());
}

// The upper-case name shows that the ending is matched without regard to case.
INSTANTIATE_TEST_SUITE_P(Formats, EveryRouteFormat, ::testing::Values("route.gpkg", "route.geojson", "ROUTE.GPKG"));

TEST(WriteRouteLine, AOneCellRouteIsALineFromTheCentreToItself) {
  const TempDir dir;
  // A line needs two points, so the single centre is written twice, while the cells attribute
  // still counts one cell.
  writeRouteLine(dir.file("stay.geojson"), {{2, 0}}, 0, utmGrid());
  const RouteFile route = readRoute(dir.file("stay.geojson"));
  EXPECT_EQ(route.vertices, (std::vector<MapXY>{{500025, 6999985}, {500025, 6999985}}));
  EXPECT_EQ(route.cells, 1);
}

TEST(WriteRouteLine, RefusesAnUnknownEndingAndCreatesNothing) {
  const TempDir dir;
  // Only the last ending counts: "route.gpkg.tmp" is refused although it contains a known one, and
  // so is a name with no ending.
  for (const char* name : {"route.shp", "route", "route.gpkg.tmp"}) {
    EXPECT_THROW(writeRouteLine(dir.file(name), {{0, 0}, {1, 0}}, 2, utmGrid()), OutputError) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // An empty route is a mistake by the caller, hence std::invalid_argument, even though the ending
  // is a good one.
  EXPECT_THROW(writeRouteLine(dir.file("r.gpkg"), {}, 0, utmGrid()), std::invalid_argument);
}

TEST(WriteRouteLine, AFailedWriteLeavesNothingBehind) {
  const TempDir dir;
  // A directory with the target's name cannot be replaced by a file; the first target fails for
  // want of its parent directory.
  std::filesystem::create_directory(dir.file("taken.gpkg"));
  for (const std::string& target : {dir.file("missing/r.gpkg"), dir.file("taken.gpkg")}) {
    try {
      writeRouteLine(target, {{0, 0}, {1, 0}}, 2, utmGrid());
      ADD_FAILURE() << "expected OutputError for " << target;
    } catch (const OutputError& error) {
      EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << error.what();
    }
  }
  // The one entry is the directory made above, so no temporary file stayed beside it and no
  // "missing" directory was created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  EXPECT_TRUE(testing::quorvaneMemoryFiles().empty());
}

class EveryRoutesFormat : public ::testing::TestWithParam<const char*> {};

// Three routes, one of a single cell, with their ends in map coordinates and
// as cell indices: every feature in order, its line, its six attributes and
// their types.
TEST_P(EveryRoutesFormat, HoldsOneFeaturePerRouteWithItsEnds) {
  const TempDir dir;
  // The last route runs from right to left, so swapped ends would show in from_x and to_x.
  const std::vector<RouteLine> routes = {
      {{{0, 0}, {1, 1}, {2, 1}}, 2.5},
      {{{2, 0}}, 0},
      {{{2, 1}, {1, 0}}, 1.4142135623730951},
  };
  for (const EndCoordinates ends : {EndCoordinates::kMapCoordinates, EndCoordinates::kCellIndices}) {
    const bool map = ends == EndCoordinates::kMapCoordinates;
    SCOPED_TRACE(map ? "map" : "cells");
    // The prefix gives each kind of end its own file, such as map-routes.gpkg and
    // cells-routes.gpkg.
    const std::string path = dir.file(std::string(map ? "map-" : "cells-") + GetParam());
    writeRouteLines(path, routes, utmGrid(), ends);

    const testing::RouteLayerFile file = testing::readRouteLayer(path);
    EXPECT_EQ(file.layers, 1);
    EXPECT_EQ(file.layerName, "routes");
    EXPECT_TRUE(testing::sameCoordinateSystem(file.wkt, utmGrid().projectionWkt)) << file.wkt;
    // Ends the test on a wrong count, because the loop indexes file.features by route.
    ASSERT_EQ(file.features.size(), routes.size());
    for (std::size_t k = 0; k < routes.size(); ++k) {
      SCOPED_TRACE(k);
      const testing::RouteFeature& feature = file.features[k];
      const std::vector<Point>& cells = routes[k].cells;
      std::vector<MapXY> centres;
      // Worked out from the top row's centre at 6999995: cell (2, 0) is one row down, at (500025,
      // 6999985).
      for (const Point cell : cells) centres.push_back({500005.0 + 10 * cell.x, 6999995.0 - 10 * (1 - cell.y)});
      if (cells.size() == 1) centres.push_back(centres.front());
      EXPECT_EQ(feature.geometryType, "LINESTRING");
      EXPECT_EQ(feature.vertices, centres);
      // The choice of ends affects these four attributes only. The vertices are map coordinates
      // either way: the route of cell (2, 0) has from_x 500025 or 2, but the same line.
      const MapXY from = map ? centres.front() : MapXY{double(cells.front().x), double(cells.front().y)};
      const MapXY to = map ? centres.back() : MapXY{double(cells.back().x), double(cells.back().y)};
      // at() throws for a missing attribute, which fails the test.
      EXPECT_EQ(feature.values.at("from_x"), from.x);
      EXPECT_EQ(feature.values.at("from_y"), from.y);
      EXPECT_EQ(feature.values.at("to_x"), to.x);
      EXPECT_EQ(feature.values.at("to_y"), to.y);
      EXPECT_EQ(feature.values.at("cost"), routes[k].cost);
      EXPECT_EQ(feature.values.at("cells"), static_cast<double>(cells.size()));
      // With the six read above, this rules out any further attribute.
      EXPECT_EQ(feature.values.size(), 6u);
      // Cell indices are stored as integers and map positions as reals. The values are compared as
      // numbers, so the field type needs a check of its own.
      const OGRFieldType endType = map ? OFTReal : OFTInteger;
      for (const char* name : {"from_x", "from_y", "to_x", "to_y"}) EXPECT_EQ(feature.types.at(name), endType) << name;
      EXPECT_EQ(feature.types.at("cells"), OFTInteger);
      EXPECT_EQ(feature.types.at("cost"), OFTReal);
    }
  }
  EXPECT_TRUE(testing::quorvaneMemoryFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryRoutesFormat, ::testing::Values("routes.gpkg", "routes.geojson"));

TEST(WriteRouteLines, RefusesNoRoutesAnEmptyRouteAndAnUnknownEnding) {
  const TempDir dir;
  const std::vector<RouteLine> none;
  // A good route followed by an empty one: the whole call is refused, and the good route is not
  // written either.
  const std::vector<RouteLine> withEmpty = {{{{0, 0}, {1, 0}}, 1}, {{}, 0}};
  const std::vector<RouteLine> good = {{{{0, 0}, {1, 0}}, 1}};
  EXPECT_THROW(writeRouteLines(dir.file("r.gpkg"), none, utmGrid(), EndCoordinates::kCellIndices),
               std::invalid_argument);
  EXPECT_THROW(writeRouteLines(dir.file("r.gpkg"), withEmpty, utmGrid(), EndCoordinates::kCellIndices),
               std::invalid_argument);
  EXPECT_THROW(writeRouteLines(dir.file("r.shp"), good, utmGrid(), EndCoordinates::kCellIndices), OutputError);
  // Holds for all three refusals, as they share this directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A layer of many routes, as an escape-route run writes it, read back whole.
TEST(WriteRouteLines, WritesThousandsOfRoutesInOrder) {
  const TempDir dir;
  std::vector<RouteLine> routes;
  // Each cost is unique, so a dropped or swapped route shows: k = 4 runs from (1, 0) to (2, 0) at
  // cost 5. The starts and ends repeat every six routes.
  for (int k = 0; k < 3000; ++k) routes.push_back({{{k % 3, 0}, {2, k % 2}}, 1.0 + k});
  writeRouteLines(dir.file("many.gpkg"), routes, utmGrid(), EndCoordinates::kCellIndices);
  const testing::RouteLayerFile file = testing::readRouteLayer(dir.file("many.gpkg"));
  ASSERT_EQ(file.features.size(), routes.size());
  for (std::size_t k = 0; k < routes.size(); ++k) {
    // Ends the test at the first mismatch, since one missing route would shift all those after it.
    ASSERT_EQ(file.features[k].values.at("cost"), routes[k].cost) << k;
    ASSERT_EQ(file.features[k].values.at("from_x"), routes[k].cells.front().x) << k;
    ASSERT_EQ(file.features[k].values.at("to_y"), routes[k].cells.back().y) << k;
  }
}

TEST(WriteRouteLine, OgrinfoReadsTheFiles) {
  const TempDir dir;
  for (const char* name : {"route.gpkg", "route.geojson"}) {
    writeRouteLine(dir.file(name), {{0, 0}, {1, 1}}, 5.5, utmGrid());
    // Opens the file read-only and prints all features of all layers, so the geometry and the cost
    // can be looked up in the text.
    const auto run = testing::runGdalTool("ogrinfo", "-ro -al " + testing::shellQuoted(dir.file(name)));
    if (!run) GTEST_SKIP() << "ogrinfo is not on PATH";
    EXPECT_EQ(run->status, 0) << run->output;
    EXPECT_NE(run->output.find("LINESTRING (500005 6999985,500015 6999995)"), std::string::npos) << run->output;
    // 5.5 is exact in binary, so it prints without stray digits.
    EXPECT_NE(run->output.find("cost (Real) = 5.5"), std::string::npos) << run->output;
  }
}

}  // namespace
}  // namespace quorvane
