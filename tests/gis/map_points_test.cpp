// Map points from CSV text and from vector files: positions, order, the
// labels messages use, and what is refused.
#include "gis/map_points.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gdal_fixture.hpp"
#include "gis/map_points_csv.hpp"
#include "grid/geo_reference.hpp"
#include "run/read_cells.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
using testing::writeFile;

// A vector file's points as they are, in no coordinate system.
std::vector<MapPoint> readLayer(const std::string& path) { return readMapPointsOnGrid(path, ""); }

// Gives the message of the InputError that `read` throws for `path`. Another type of exception is
// not caught and fails the test.
template <typename Read>
std::string inputErrorOf(const Read& read, const std::string& path) {
  try {
    read(path);
  } catch (const InputError& error) {
    return error.what();
  }
  // Returned when nothing was thrown. It matches no expected message, so a file accepted by
  // mistake fails the caller's check.
  return "(no InputError)";
}

TEST(ReadMapPointsCsv, FindsXAndYByNameAndLabelsEachLine) {
  const TempDir dir;
  const std::string path = dir.file("pts.csv");
  writeFile(path,
            "\xEF\xBB\xBF"
            "name, y ,id,x\n"
            "\"shaft, north\",7000010.5,1,500020.25\r\n"
            "\n"
            "\"say \"\"hi\"\"\",-3e2,2,+12\n"
            "last,1,3,2");
  const std::vector<MapPoint> points = readMapPointsCsv(path);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].position, (MapXY{500020.25, 7000010.5}));
  EXPECT_EQ(points[0].label, path + ":2");
  EXPECT_EQ(points[1].position, (MapXY{12, -300}));
  EXPECT_EQ(points[1].label, path + ":4");
  EXPECT_EQ(points[2].position, (MapXY{2, 1}));
  EXPECT_EQ(points[2].label, path + ":5");
}

TEST(ReadMapPointsCsv, TheHeaderNotTheEndingTellsAListOfMapPoints) {
  const TempDir dir;
  const GeoReference geo = pixelGeoReference(4, 4);
  // One value for each of the 4 x 4 cells.
  const std::vector<std::int32_t> cells(16, 0);
  const std::pair<std::string, Point> cases[] = {{"PTS.CSV", {1, 2}}, {"stations.txt", {1, 2}}, {"pts.Csv", {1, 2}}};
  for (const auto& [name, cell] : cases) {
    writeFile(dir.file(name), "X,Y\n1.5,2.5\n");
    // Cell indices are asked for, yet the capital X,Y header makes 1.5,2.5 a map position. With
    // one map unit to a cell it falls in cell (1,2).
    const std::vector<ListedCell> listed =
        readCells(PointsGiven{dir.file(name), "", PointForm::kCells, ""}, PointsGrid{geo, cells});
    ASSERT_EQ(listed.size(), 1u) << name;
    EXPECT_EQ(listed[0].cell, cell) << name;
    EXPECT_EQ(listed[0].where, dir.file(name) + ":2");
  }
}

TEST(ReadMapPointsCsv, RefusesWhatIsNotAPointNamingTheLine) {
  struct Case {
    const char* text;
    const char* expected;  // in the message, after the file name
  };
  const std::vector<Case> cases = {
      {"x,z\n1,2\n", ": the header line names no Y column"},
      {"east,y\n1,2\n", ": the header line names no X column"},
      {"x,y\n1,2\n3,north\n", ":3: Y is not a number"},
      {"x,y\n1,2\n\n5\n", ":4: no Y value"},
      {"x,y\n1 2,3\n", ":2: X is not a number"},
      {"x,y\ninf,3\n", ":2: X is not a number"},
      {"x,y\n,3\n", ":2: X is not a number"},
      {"", ": the file is empty"},
  };
  const TempDir dir;
  const std::string path = dir.file("pts.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(path, c.text);
    const std::string error = inputErrorOf(readMapPointsCsv, path);
    // rfind from position 0 matches only at the start, so the message must begin with this text
    // and may go on after it.
    EXPECT_EQ(error.rfind(path + c.expected, 0), 0u) << error;
  }
}

TEST(ReadMapPointsVector, ReadsAGeoPackageLayerWithFeatureIds) {
  const TempDir dir;
  const std::string path = dir.file("layer.gpkg");
  testing::writePointLayer(path, "GPKG", {{500000.5, 7000000.25}, {-1, 2}, {3, 4}});
  const std::vector<MapPoint> points = readLayer(path);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].position, (MapXY{500000.5, 7000000.25}));
  EXPECT_EQ(points[1].position, (MapXY{-1, 2}));
  EXPECT_EQ(points[2].position, (MapXY{3, 4}));
  // GeoPackage numbers features from 1, and that is what GIS tools show.
  EXPECT_EQ(points[0].label, path + " feature 1");
  EXPECT_EQ(points[2].label, path + " feature 3");
}

TEST(ReadMapPointsVector, ReadsGeoJsonPointsAndSinglePointMultipoints) {
  const TempDir dir;
  const std::string path = dir.file("points.geojson");
  // A MultiPoint holding a single position counts as a point.
  writeFile(path, R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [10.5, 20]}},
    {"type": "Feature", "properties": {}, "geometry": {"type": "MultiPoint", "coordinates": [[30, 40]]}}
  ]})");
  const std::vector<MapPoint> points = readLayer(path);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].position, (MapXY{10.5, 20}));
  EXPECT_EQ(points[1].position, (MapXY{30, 40}));
  // These GeoJSON features carry no ids and are numbered from 0, so the second is feature 1. In a
  // GeoPackage that would be the first.
  EXPECT_EQ(points[1].label, path + " feature 1");
}

TEST(ReadMapPointsVector, RefusesFeaturesThatAreNotOnePoint) {
  struct Case {
    const char* geometry;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {R"({"type": "LineString", "coordinates": [[0, 0], [1, 1]]})", " feature 1 is a LINESTRING, not a single point"},
      {R"({"type": "MultiPoint", "coordinates": [[0, 0], [1, 1]]})", " feature 1 is a MULTIPOINT, not a single point"},
      {"null", " feature 1 has no point geometry"},
  };
  const TempDir dir;
  const std::string path = dir.file("points.geojson");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry);
    // A good point comes first as feature 0, so the refusal must single out feature 1 and not give
    // up on the file as a whole.
    writeFile(path, std::string(R"({"type": "FeatureCollection", "features": [
      {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [1, 2]}},
      {"type": "Feature", "properties": {}, "geometry": )") +
                        c.geometry + "}]}");
    EXPECT_EQ(inputErrorOf(readLayer, path), path + c.expected);
  }
}

TEST(ReadMapPoints, NamesAFileItCannotRead) {
  const TempDir dir;
  // A file that exists but is no GeoPackage, next to two paths where there is no file.
  writeFile(dir.file("junk.gpkg"), "not a database");
  const std::string errors[] = {inputErrorOf(readLayer, dir.file("junk.gpkg")),
                                inputErrorOf(readLayer, dir.file("absent.gpkg")),
                                inputErrorOf(readMapPointsCsv, dir.file("absent.csv"))};
  const std::string paths[] = {dir.file("junk.gpkg"), dir.file("absent.gpkg"), dir.file("absent.csv")};
  for (std::size_t i = 0; i < 3; ++i) {
    // Only the path is looked for; the rest of the wording is left open.
    EXPECT_NE(errors[i].find(paths[i]), std::string::npos) << errors[i];
    EXPECT_NE(errors[i], "(no InputError)");
  }
}

}  // namespace
}  // namespace quorvane
