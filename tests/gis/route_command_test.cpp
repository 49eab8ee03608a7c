// `quorvane route ... -o LINE`: the route the text output lists, written as
// a line through the cells' map positions with its cost and length, and the
// requests it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gdal_fixture.hpp"
#include "mine_fixture.hpp"
#include "route_reader.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::runQuorvane;
using testing::TempDir;

// The route's cost and cells, read from the text output at full precision.
struct TextRoute {
  double cost = 0;
  std::vector<Point> cells;
};
TextRoute textRoute(const std::string& text) {
  TextRoute route;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  route.cost = std::stod(line.substr(line.rfind(": ") + 2));
  std::getline(lines, line);  // "Route of N points:"
  while (std::getline(lines, line)) {
    const std::size_t comma = line.find(',');
    route.cells.push_back(Point{std::stoi(line.substr(0, comma)), std::stoi(line.substr(comma + 1))});
  }
  return route;
}

class RouteCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TestRaster placed = testing::smallMine();
    // 25 units per cell; the top-left corner at (500000, 7000100).
    placed.transform = std::array<double, 6>{500000, 25, 0, 7000100, 0, -25};
    placed.wkt = testing::wktOfEpsg(32633);
    testing::writeTestRaster(raster, placed);
    wkt = placed.wkt;
  }

  TempDir dir;
  std::string raster = dir.file("mine.tif");
  std::string wkt;
};

TEST_F(RouteCommand, WritesTheTextRouteAsALineInMapCoordinates) {
  const auto text = runQuorvane({"route", raster, "0,0", "4,3", "--precision", "full"});
  ASSERT_EQ(text.status, 0) << text.err;
  const TextRoute expected = textRoute(text.out);
  ASSERT_GT(expected.cells.size(), 4u);
  for (const char* name : {"route.gpkg", "route.geojson"}) {
    SCOPED_TRACE(name);
    const auto run = runQuorvane({"route", raster, "0,0", "4,3", "-o", dir.file(name)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(dir.file(name)), std::string::npos) << run.out;
    const testing::RouteFile line = testing::readRoute(dir.file(name));
    EXPECT_EQ(line.features, 1);
    EXPECT_EQ(line.geometryType, "LINESTRING");
    EXPECT_EQ(line.cost, expected.cost);
    EXPECT_EQ(line.cells, static_cast<long long>(expected.cells.size()));
    ASSERT_EQ(line.vertices.size(), expected.cells.size());
    for (std::size_t k = 0; k < expected.cells.size(); ++k) {
      // Cell (x, y) of 4 rows: its centre is 12.5 units in from its corner.
      const Point cell = expected.cells[k];
      EXPECT_EQ(line.vertices[k], (MapXY{500012.5 + 25 * cell.x, 7000100 - 25 * (3 - cell.y) - 12.5})) << k;
    }
    EXPECT_TRUE(testing::sameCoordinateSystem(line.wkt, wkt));
    const auto info = testing::runGdalTool("ogrinfo", "-al -so " + testing::shellQuoted(dir.file(name)));
    if (info) {
      EXPECT_EQ(info->status, 0) << info->output;
    }
  }
}

TEST_F(RouteCommand, RefusesWhatItCannotWriteWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::string line = dir.file("route.gpkg");
  const Case cases[] = {
      {{"route", raster, "0,0", "4,3", "-o", dir.file("route.shp")}, 2, "route.shp"},
      {{"route", raster, "0,0", "4,3", "-o", line, "--precision", "3"}, 2, "--precision"},
      {{"route", raster, "0,0", "1,2", "-o", line}, 1, "(1,2)"},  // rock
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const auto run = runQuorvane(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(line));
  }
}

// A raster is read straight into its cells; its points-file twin gives the
// same routes, and the same errors for points that are not open.
TEST_F(RouteCommand, ARasterAndItsPointsFileGiveTheSameRoutesAndErrors) {
  const std::string points = dir.file("mine.csv");
  testing::writeFile(points, testing::pointsFileOf(testing::smallMine()));
  const struct {
    std::string from;
    std::string to;
    int status;
  } asks[] = {{"0,0", "4,3", 0}, {"4,3", "0,0", 0}, {"3,3", "3,3", 0}, {"0,0", "1,2", 1},
              {"1,2", "0,0", 1}, {"0,0", "5,0", 1}, {"0,-1", "0,0", 1}};
  for (const auto& ask : asks) {
    SCOPED_TRACE(ask.from + " to " + ask.to);
    const auto fromRaster = runQuorvane({"route", raster, ask.from, ask.to, "--precision", "full"});
    const auto fromPoints = runQuorvane({"route", points, ask.from, ask.to, "--precision", "full"});
    EXPECT_EQ(fromRaster.status, ask.status) << fromRaster.err;
    EXPECT_EQ(fromPoints.status, ask.status) << fromPoints.err;
    EXPECT_EQ(fromRaster.out, fromPoints.out);
    std::string err = fromPoints.err;
    if (const std::size_t at = err.find(points); at != std::string::npos) err.replace(at, points.size(), raster);
    EXPECT_EQ(fromRaster.err, err);
  }
}

TEST_F(RouteCommand, AnUnreachableTargetWritesNoFile) {
  // Two drifts that no step joins.
  testing::writeFile(dir.file("apart.csv"), "x,y,t\n0,0,0\n1,0,0\n3,0,0\n4,0,0\n");
  const std::string line = dir.file("route.geojson");
  const auto run = runQuorvane({"route", dir.file("apart.csv"), "0,0", "4,0", "-o", line});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot be reached"), std::string::npos) << run.err;
  EXPECT_EQ(testing::lineCount(run.err), 1u) << run.err;
  EXPECT_FALSE(std::filesystem::exists(line));
}

}  // namespace
}  // namespace quorvane
