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
  // The grid is 3 columns by 2 rows, small enough to work out each expected centre by hand, and
  // all its centres are whole numbers that a double holds exactly.
  GeoReference geo;
  // GDAL's order: left edge, cell width, rotation, top edge, rotation, cell height. The height is
  // negative because rows run down from the top edge.
  geo.transform = {500000, 10, 0, 7000000, 0, -10};
  geo.projectionWkt = testing::wktOfEpsg(32633);
  geo.width = 3;
  // Cell y counts up from the bottom while raster rows count down, so the height enters each
  // centre's northing: cell (0,0) is in row 2 - 1 - 0 = 1, and its centre lies at 7000000 - 10 *
  // 1.5 = 6999985.
  geo.height = 2;
  return geo;
}

// The parameter is a file name, whose ending alone picks the format.
class EveryRouteFormat : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryRouteFormat, HoldsOneLineThroughTheCellCentres) {
  const TempDir dir;
  const std::string path = dir.file(GetParam());
  // One diagonal, one sideways and one downward step, so that a swapped axis or a flipped row
  // would change the vertices.
  const std::vector<Point> cells = {{0, 0}, {1, 1}, {2, 1}, {2, 0}};
  writeRouteLine(path, cells, 123.456789012345, utmGrid());

  const RouteFile route = readRoute(path);
  EXPECT_EQ(route.layers, 1);
  EXPECT_EQ(route.features, 1);
  EXPECT_EQ(route.geometryType, "LINESTRING");
  const std::vector<MapXY> centres = {{500005, 6999985}, {500015, 6999995}, {500025, 6999995}, {500025, 6999985}};
  // A GeoPackage keeps the grid's coordinates, so its vertices must match exactly. GeoJSON's have
  // been through a reprojection and are compared by the helper against equally reprojected
  // centres.
  if (testing::isGeoJsonName(path)) {
    EXPECT_TRUE(testing::sameVertices(route.vertices, testing::verticesAsWritten(path, centres, 32633)));
  } else {
    EXPECT_EQ(route.vertices, centres);
  }
  EXPECT_DOUBLE_EQ(route.cost, 123.456789012345);
  EXPECT_EQ(route.cells, 4);
  EXPECT_TRUE(testing::sameCoordinateSystem(route.wkt, testing::wktAsWritten(path, utmGrid().projectionWkt)))
      << route.wkt;
  EXPECT_TRUE(testing::quorvaneMemoryFiles().empty());
}

// The upper-case name requires that the ending is matched whatever its case.
INSTANTIATE_TEST_SUITE_P(Formats, EveryRouteFormat, ::testing::Values("route.gpkg", "route.geojson", "ROUTE.GPKG"));

// A line needs at least two vertices, so the single centre is written twice. The cells attribute
// still says 1, which means it cannot be taken from the vertex count.
TEST(WriteRouteLine, AOneCellRouteIsALineFromTheCentreToItself) {
  const TempDir dir;
  writeRouteLine(dir.file("stay.gpkg"), {{2, 0}}, 0, utmGrid());
  const RouteFile route = readRoute(dir.file("stay.gpkg"));
  EXPECT_EQ(route.vertices, (std::vector<MapXY>{{500025, 6999985}, {500025, 6999985}}));
  EXPECT_EQ(route.cells, 1);
}

// GeoJSON as RFC 7946 has it: longitude and latitude on WGS 84, and no crs
// member. On UTM zone 33N, easting 500000 is the zone's central meridian,
// 15 degrees east, and northing 0 the equator; 10 units on from there lie
// 10 m further along it. A GeoPackage keeps the grid's own system.
TEST(WriteRouteLine, GeoJsonHoldsLongitudeAndLatitudeWithNoCrsMember) {
  const TempDir dir;
  GeoReference geo = utmGrid();
  // With two rows, cell (0,0) lies 1.5 cells below the top edge: 15 - 10 * 1.5 = 0. Cell (1,1) is
  // in the top row, at 15 - 5 = 10.
  geo.transform = {499995, 10, 0, 15, 0, -10};  // cell (0,0)'s centre at (500000, 0)
  writeRouteLine(dir.file("route.geojson"), {{0, 0}, {1, 0}, {1, 1}}, 2, geo);
  const RouteFile route = readRoute(dir.file("route.geojson"));
  ASSERT_EQ(route.vertices.size(), 3u);
  EXPECT_EQ(route.vertices[0], (MapXY{15, 0}));
  // 10 m east along the equator: 10 / (2 pi 6378137 / 360) degrees, a little
  // more this far from the meridian by the projection's scale 0.9996.
  EXPECT_NEAR(route.vertices[1].x, 15 + 10 / 0.9996 / 111319.49, 2e-7);
  EXPECT_EQ(route.vertices[1].y, 0);
  // A degree of latitude at the equator is shorter than one of longitude, as the ellipsoid is
  // flattened, hence the other divisor. The tolerance of 2e-7 degrees is about 2 cm on the ground.
  EXPECT_NEAR(route.vertices[2].y, 10 / 0.9996 / 110574.39, 2e-7);  // 10 m north of the equator
  const std::string text = testing::readFile(dir.file("route.geojson"));
  // The raw text is searched because GDAL reports WGS 84 for a GeoJSON file without a crs member
  // too, so the system read back cannot show whether one was written.
  EXPECT_EQ(text.find("\"crs\""), std::string::npos) << text;
  EXPECT_TRUE(testing::sameCoordinateSystem(route.wkt, testing::wktOfEpsg(4326))) << route.wkt;

  writeRouteLine(dir.file("route.gpkg"), {{0, 0}, {1, 0}, {1, 1}}, 2, geo);
  const RouteFile kept = readRoute(dir.file("route.gpkg"));
  EXPECT_EQ(kept.vertices, (std::vector<MapXY>{{500000, 0}, {500010, 0}, {500010, 10}}));
  EXPECT_TRUE(testing::sameCoordinateSystem(kept.wkt, geo.projectionWkt)) << kept.wkt;

  // A grid with no coordinate system has nothing to reproject from: grid
  // coordinates, and still no crs member.
  geo.projectionWkt.clear();
  writeRouteLine(dir.file("plain.geojson"), {{0, 0}, {1, 0}}, 1, geo);
  EXPECT_EQ(readRoute(dir.file("plain.geojson")).vertices, (std::vector<MapXY>{{500000, 0}, {500010, 0}}));
  EXPECT_EQ(testing::readFile(dir.file("plain.geojson")).find("\"crs\""), std::string::npos);

  // A local system has no way to longitude and latitude: refused, and nothing written.
  geo.projectionWkt = R"(LOCAL_CS["mine grid",UNIT["metre",1]])";
  // Caught by hand rather than with EXPECT_THROW, since the whole message is compared: it has to
  // name the file, the reason and the format to use instead.
  try {
    writeRouteLine(dir.file("local.geojson"), {{0, 0}, {1, 0}}, 1, geo);
    ADD_FAILURE() << "a local system written as GeoJSON";
  } catch (const OutputError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot write route \"" + dir.file("local.geojson") +
                  "\": GeoJSON holds WGS 84 longitude and latitude (RFC 7946), and GDAL cannot carry the grid's "
                  "coordinate system there; write a GeoPackage (.gpkg), which keeps it");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("local.geojson")));
  EXPECT_TRUE(testing::quorvaneMemoryFiles().empty());
  // The same grid goes into a GeoPackage without complaint: the refusal depends on the format
  // together with the system, not on the system alone.
  writeRouteLine(dir.file("local.gpkg"), {{0, 0}, {1, 0}}, 1, geo);
  EXPECT_EQ(readRoute(dir.file("local.gpkg")).vertices, (std::vector<MapXY>{{500000, 0}, {500010, 0}}));
}

TEST(WriteRouteLine, RefusesAnUnknownEndingAndCreatesNothing) {
  const TempDir dir;
  // Another format's ending, no ending at all, and a known ending that is not the last one: only
  // the end of the name counts.
  for (const char* name : {"route.shp", "route", "route.gpkg.tmp"}) {
    EXPECT_THROW(writeRouteLine(dir.file(name), {{0, 0}, {1, 0}}, 2, utmGrid()), OutputError) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // A route without cells is a caller's mistake, not an output failure, and so has a different
  // exception type.
  EXPECT_THROW(writeRouteLine(dir.file("r.gpkg"), {}, 0, utmGrid()), std::invalid_argument);
}

TEST(WriteRouteLine, AFailedWriteLeavesNothingBehind) {
  const TempDir dir;
  // A directory already holds this name, so no file can be put there; the other target fails
  // because its parent directory does not exist.
  std::filesystem::create_directory(dir.file("taken.gpkg"));
  for (const std::string& target : {dir.file("missing/r.gpkg"), dir.file("taken.gpkg")}) {
    try {
      writeRouteLine(target, {{0, 0}, {1, 0}}, 2, utmGrid());
      ADD_FAILURE() << "expected OutputError for " << target;
    } catch (const OutputError& error) {
      EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << error.what();
    }
  }
  // The iterator does not descend, so the one entry left is the directory made above: no partial
  // file remains beside it, and the missing parent was not created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  EXPECT_TRUE(testing::quorvaneMemoryFiles().empty());
}

class EveryRoutesFormat : public ::testing::TestWithParam<const char*> {};

// Three routes, one of a single cell, with their ends in map coordinates and
// as cell indices: every feature in order, its line, its six attributes and
// their types.
TEST_P(EveryRoutesFormat, HoldsOneFeaturePerRouteWithItsEnds) {
  const TempDir dir;
  // The last route runs towards smaller x and y, so ends that were sorted instead of kept in
  // travel order would show. Its cost needs all 17 digits to come back equal.
  const std::vector<RouteLine> routes = {
      {{{0, 0}, {1, 1}, {2, 1}}, 2.5},
      {{{2, 0}}, 0},
      {{{2, 1}, {1, 0}}, 1.4142135623730951},
  };
  // The choice of ends changes only the four end attributes and their type; the line itself goes
  // through the map centres in both passes.
  for (const EndCoordinates ends : {EndCoordinates::kMapCoordinates, EndCoordinates::kCellIndices}) {
    const bool map = ends == EndCoordinates::kMapCoordinates;
    SCOPED_TRACE(map ? "map" : "cells");
    const std::string path = dir.file(std::string(map ? "map-" : "cells-") + GetParam());
    writeRouteLines(path, routes, utmGrid(), ends);

    const testing::RouteLayerFile file = testing::readRouteLayer(path);
    EXPECT_EQ(file.layers, 1);
    EXPECT_EQ(file.layerName, "routes");
    EXPECT_TRUE(testing::sameCoordinateSystem(file.wkt, testing::wktAsWritten(path, utmGrid().projectionWkt)))
        << file.wkt;
    // Fatal on a mismatch, because the loop below indexes the features by the routes' positions.
    ASSERT_EQ(file.features.size(), routes.size());
    for (std::size_t k = 0; k < routes.size(); ++k) {
      SCOPED_TRACE(k);
      const testing::RouteFeature& feature = file.features[k];
      const std::vector<Point>& cells = routes[k].cells;
      std::vector<MapXY> centres;
      // 1 - y is the row from the top: for y = 0 it is 1, giving 6999995 - 10 = 6999985.
      for (const Point cell : cells) centres.push_back({500005.0 + 10 * cell.x, 6999995.0 - 10 * (1 - cell.y)});
      if (cells.size() == 1) centres.push_back(centres.front());
      EXPECT_EQ(feature.geometryType, "LINESTRING");
      EXPECT_TRUE(testing::sameVertices(feature.vertices, testing::verticesAsWritten(path, centres, 32633)));
      // Taken from the centres before any reprojection: even in GeoJSON, whose line is in degrees,
      // the end attributes stay in the grid's own coordinates.
      const MapXY from = map ? centres.front() : MapXY{double(cells.front().x), double(cells.front().y)};
      const MapXY to = map ? centres.back() : MapXY{double(cells.back().x), double(cells.back().y)};
      EXPECT_EQ(feature.values.at("from_x"), from.x);
      EXPECT_EQ(feature.values.at("from_y"), from.y);
      EXPECT_EQ(feature.values.at("to_x"), to.x);
      EXPECT_EQ(feature.values.at("to_y"), to.y);
      EXPECT_EQ(feature.values.at("cost"), routes[k].cost);
      EXPECT_EQ(feature.values.at("cells"), static_cast<double>(cells.size()));
      // Routes given without names must get no name fields, so exactly the six attributes are
      // present.
      EXPECT_EQ(feature.values.size(), 6u);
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
  // The empty route comes second, after a valid one, so the refusal must leave nothing of the
  // first behind.
  const std::vector<RouteLine> withEmpty = {{{{0, 0}, {1, 0}}, 1}, {{}, 0}};
  const std::vector<RouteLine> good = {{{{0, 0}, {1, 0}}, 1}};
  EXPECT_THROW(writeRouteLines(dir.file("r.gpkg"), none, utmGrid(), EndCoordinates::kCellIndices),
               std::invalid_argument);
  EXPECT_THROW(writeRouteLines(dir.file("r.gpkg"), withEmpty, utmGrid(), EndCoordinates::kCellIndices),
               std::invalid_argument);
  // These routes are valid, which leaves the ending as the only cause of the error.
  EXPECT_THROW(writeRouteLines(dir.file("r.shp"), good, utmGrid(), EndCoordinates::kCellIndices), OutputError);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A layer of many routes, as an escape-route run writes it, read back whole.
TEST(WriteRouteLines, WritesThousandsOfRoutesInOrder) {
  const TempDir dir;
  std::vector<RouteLine> routes;
  // Each cost is unique, so a feature out of order cannot pass. For k = 5 the route goes from
  // (2,0) to (2,1) at cost 6. Many of these cell pairs are not neighbours, which the writer
  // accepts.
  for (int k = 0; k < 3000; ++k) routes.push_back({{{k % 3, 0}, {2, k % 2}}, 1.0 + k});
  writeRouteLines(dir.file("many.gpkg"), routes, utmGrid(), EndCoordinates::kCellIndices);
  const testing::RouteLayerFile file = testing::readRouteLayer(dir.file("many.gpkg"));
  ASSERT_EQ(file.features.size(), routes.size());
  for (std::size_t k = 0; k < routes.size(); ++k) {
    // ASSERT stops at the first wrong route instead of reporting thousands of them.
    ASSERT_EQ(file.features[k].values.at("cost"), routes[k].cost) << k;
    ASSERT_EQ(file.features[k].values.at("from_x"), routes[k].cells.front().x) << k;
    ASSERT_EQ(file.features[k].values.at("to_y"), routes[k].cells.back().y) << k;
  }
}

TEST(WriteRouteLine, OgrinfoReadsTheFiles) {
  const TempDir dir;
  for (const char* name : {"route.gpkg", "route.geojson"}) {
    writeRouteLine(dir.file(name), {{0, 0}, {1, 1}}, 5.5, utmGrid());
    const auto run = testing::runGdalTool("ogrinfo", "-ro -al " + testing::shellQuoted(dir.file(name)));
    // Without the tool there is nothing to compare, so the test counts as skipped, not failed.
    if (!run) GTEST_SKIP() << "ogrinfo is not on PATH";
    EXPECT_EQ(run->status, 0) << run->output;
    const bool geoJson = testing::isGeoJsonName(name);
    // The GeoJSON check stops at the first digits of the longitude: at this latitude, 5 m east of
    // the 15 degree meridian is about 0.000099 degrees, so the number starts with 15.0000.
    EXPECT_NE(run->output.find(geoJson ? "LINESTRING (15.0000" : "LINESTRING (500005 6999985,500015 6999995)"),
              std::string::npos)
        << run->output;
    EXPECT_NE(run->output.find("cost (Real) = 5.5"), std::string::npos) << run->output;
  }
}

}  // namespace
}  // namespace quorvane
