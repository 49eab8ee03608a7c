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
  geo.height = 2;
  return geo;
}

class EveryRouteFormat : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryRouteFormat, HoldsOneLineThroughTheCellCentres) {
  const TempDir dir;
  const std::string path = dir.file(GetParam());
  const std::vector<Point> cells = {{0, 0}, {1, 1}, {2, 1}, {2, 0}};
  writeRouteLine(path, cells, 123.456789012345, utmGrid());

  const RouteFile route = readRoute(path);
  EXPECT_EQ(route.layers, 1);
  EXPECT_EQ(route.features, 1);
  EXPECT_EQ(route.geometryType, "LINESTRING");
  EXPECT_EQ(route.vertices,
            (std::vector<MapXY>{{500005, 6999985}, {500015, 6999995}, {500025, 6999995}, {500025, 6999985}}));
  EXPECT_DOUBLE_EQ(route.cost, 123.456789012345);
  EXPECT_EQ(route.cells, 4);
  EXPECT_TRUE(testing::sameCoordinateSystem(route.wkt, utmGrid().projectionWkt)) << route.wkt;
  EXPECT_TRUE(testing::quorvaneMemoryFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryRouteFormat, ::testing::Values("route.gpkg", "route.geojson", "ROUTE.GPKG"));

TEST(WriteRouteLine, AOneCellRouteIsALineFromTheCentreToItself) {
  const TempDir dir;
  writeRouteLine(dir.file("stay.geojson"), {{2, 0}}, 0, utmGrid());
  const RouteFile route = readRoute(dir.file("stay.geojson"));
  EXPECT_EQ(route.vertices, (std::vector<MapXY>{{500025, 6999985}, {500025, 6999985}}));
  EXPECT_EQ(route.cells, 1);
}

TEST(WriteRouteLine, RefusesAnUnknownEndingAndCreatesNothing) {
  const TempDir dir;
  for (const char* name : {"route.shp", "route", "route.gpkg.tmp"}) {
    EXPECT_THROW(writeRouteLine(dir.file(name), {{0, 0}, {1, 0}}, 2, utmGrid()), OutputError) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_THROW(writeRouteLine(dir.file("r.gpkg"), {}, 0, utmGrid()), std::invalid_argument);
}

TEST(WriteRouteLine, AFailedWriteLeavesNothingBehind) {
  const TempDir dir;
  std::filesystem::create_directory(dir.file("taken.gpkg"));
  for (const std::string& target : {dir.file("missing/r.gpkg"), dir.file("taken.gpkg")}) {
    try {
      writeRouteLine(target, {{0, 0}, {1, 0}}, 2, utmGrid());
      ADD_FAILURE() << "expected OutputError for " << target;
    } catch (const OutputError& error) {
      EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  EXPECT_TRUE(testing::quorvaneMemoryFiles().empty());
}

TEST(WriteRouteLine, OgrinfoReadsTheFiles) {
  const TempDir dir;
  for (const char* name : {"route.gpkg", "route.geojson"}) {
    writeRouteLine(dir.file(name), {{0, 0}, {1, 1}}, 5.5, utmGrid());
    const auto run = testing::runGdalTool("ogrinfo", "-ro -al " + testing::shellQuoted(dir.file(name)));
    if (!run) GTEST_SKIP() << "ogrinfo is not on PATH";
    EXPECT_EQ(run->status, 0) << run->output;
    EXPECT_NE(run->output.find("LINESTRING (500005 6999985,500015 6999995)"), std::string::npos) << run->output;
    EXPECT_NE(run->output.find("cost (Real) = 5.5"), std::string::npos) << run->output;
  }
}

}  // namespace
}  // namespace quorvane
