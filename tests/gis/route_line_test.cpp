// Route lines, checked by reading them back with GDAL: the cell centres in
// map coordinates, the attributes, the coordinate system, and refusals.
#include "gis/route_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gdal_fixture.hpp"
#include "print_point.hpp"
#include "results/output_error.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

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

struct RouteFile {
  int layers = 0;
  int features = 0;
  std::string geometryType;
  std::vector<MapXY> vertices;
  double cost = 0;
  long long cells = 0;
  std::string wkt;
};

RouteFile readRoute(const std::string& path) {
  testing::registerGdal();
  GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (dataset == nullptr) throw std::runtime_error("test: GDAL cannot open " + path);
  RouteFile route;
  route.layers = GDALDatasetGetLayerCount(dataset);
  OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
  route.features = static_cast<int>(OGR_L_GetFeatureCount(layer, TRUE));
  if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer)) {
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    route.wkt = wkt;
    CPLFree(wkt);
  }
  OGR_L_ResetReading(layer);
  OGRFeatureH feature = OGR_L_GetNextFeature(layer);
  OGRGeometryH line = OGR_F_GetGeometryRef(feature);
  route.geometryType = OGR_G_GetGeometryName(line);
  for (int i = 0; i < OGR_G_GetPointCount(line); ++i)
    route.vertices.push_back({OGR_G_GetX(line, i), OGR_G_GetY(line, i)});
  route.cost = OGR_F_GetFieldAsDouble(feature, OGR_F_GetFieldIndex(feature, "cost"));
  route.cells = OGR_F_GetFieldAsInteger64(feature, OGR_F_GetFieldIndex(feature, "cells"));
  const int cellsField = OGR_F_GetFieldIndex(feature, "cells");
  if (OGR_Fld_GetType(OGR_F_GetFieldDefnRef(feature, cellsField)) != OFTInteger) route.cells = -1;
  OGR_F_Destroy(feature);
  GDALClose(dataset);
  return route;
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
