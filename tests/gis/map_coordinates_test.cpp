// Endpoints in map coordinates and from files on the surface and route
// commands (the map command's are in tests/map/raster_map_test.cpp), layers in another coordinate system reprojected
// onto the grid's, and rasters whose cells are not square refused by every command.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "gdal_fixture.hpp"
#include "mine_fixture.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::readBackRaster;
using testing::runQuorvane;
using testing::TempDir;
using testing::writeFile;
using testing::writePointLayer;

using Positions = std::vector<std::array<double, 2>>;

// EPSG codes. Positions in 32633 count metres and those in 4326 degrees, so a layer read in the
// wrong system lands far outside this grid.
constexpr int kUtm33 = 32633;
constexpr int kWgs84 = 4326;

// The small mine in UTM zone 33N at 25 m a cell, its bottom-left corner at
// (500000, 7000000): the centre of cell (x, y) is (500012.5 + 25x, 7000012.5 + 25y).
class MapCoordinates : public ::testing::Test {
 protected:
  // Writes the same mine twice, once as a raster placed on the map and once as a points file. The
  // points file is made from a fresh, unplaced mine, so on that input one map unit is one cell.
  void SetUp() override {
    testing::TestRaster placed = testing::smallMine();
    // GDAL's order: left edge, column width, turn, top edge, turn, row height. The origin is the
    // top-left corner and rows run downwards, hence 7000000 + 4 * 25 = 7000100 and the height of
    // -25. Cell y counts upwards from the bottom instead.
    placed.transform = std::array<double, 6>{500000, 25, 0, 7000100, 0, -25};
    placed.wkt = testing::wktOfEpsg(kUtm33);
    testing::writeTestRaster(raster, placed);
    writeFile(points, testing::pointsFileOf(testing::smallMine()));
  }

  // For example, (4, 3) gives (500112.5, 7000087.5). A centre is 12.5 m from each edge, so the
  // rounding of a reprojection does not move it into a neighbouring cell.
  static std::array<double, 2> centreOf(int x, int y) { return {500012.5 + 25.0 * x, 7000012.5 + 25.0 * y}; }
  static std::string textOf(const std::array<double, 2>& position) {
    std::ostringstream text;
    // 17 digits bring a double back exactly. The stream's default of 6 would write 7000012.5 as
    // 7.00001e+06, which is another cell.
    text << std::setprecision(17) << position[0] << ',' << position[1];
    return text.str();
  }

  // The cost raster's values for the surface with these arguments after INPUT.
  std::vector<double> surfaceCosts(const std::string& input, std::vector<std::string> more) const {
    const std::string cost = dir.file("cost.tif");
    // Several calls in one test write to this path. Removing the file first keeps a failed run
    // from being compared through the surface an earlier call left.
    std::filesystem::remove(cost);
    // The command and its input go in front, so `more` holds only what varies: the endpoints and
    // how they are given.
    more.insert(more.begin(), {"surface", input, "-q", "-o", cost, "--allocation", dir.file("alloc.tif")});
    const auto run = runQuorvane(more);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<double> values = readBackRaster(cost).topDown;
    const std::vector<double> allocation = readBackRaster(dir.file("alloc.tif")).topDown;
    // The allocation follows the costs in the one vector returned. Comparing two results therefore
    // also compares which start each cell belongs to, and so the order the starts were listed in.
    values.insert(values.end(), allocation.begin(), allocation.end());
    return values;
  }

  TempDir dir;
  // These two call dir.file() as they are initialised, so `dir` has to stay declared above them.
  std::string raster = dir.file("mine.tif");
  std::string points = dir.file("mine.csv");
};

TEST_F(MapCoordinates, ASurfaceFromMapPointsIsTheSurfaceFromTheirCells) {
  // The expected answer, from plain cell indices. In the map points below, 500050 is 50 / 25 = 2
  // columns in, exactly on the left edge of column 2, while 500124.9 is 124.9 / 25 = 4.996 columns
  // in and still in column 4.
  const std::vector<double> byCells = surfaceCosts(raster, {"--from", "2,0", "--from", "4,3"});
  // Anywhere in the cell, its left and bottom edges included.
  EXPECT_EQ(surfaceCosts(raster, {"--coords", "map", "--from", "500050,7000000.0", "--from", "500124.9,7000099.9"}),
            byCells);
  EXPECT_EQ(
      surfaceCosts(raster, {"--coords", "map", "--from", textOf(centreOf(2, 0)), "--from", textOf(centreOf(4, 3))}),
      byCells);
  // Every kind of file, in its order: cells, map points, a layer in the grid's system.
  writeFile(dir.file("cells.csv"), "x,y\n2,0\n4,3\n");
  // The header's case is what sets this file apart from cells.csv: capital X,Y lists map
  // positions, small x,y lists cell indices.
  writeFile(dir.file("map.csv"), "X,Y\n" + textOf(centreOf(2, 0)) + "\n" + textOf(centreOf(4, 3)) + "\n");
  writePointLayer(dir.file("utm.gpkg"), "GPKG", {centreOf(2, 0), centreOf(4, 3)}, testing::wktOfEpsg(kUtm33));
  // No --coords here: each file has to tell by itself what its numbers mean.
  for (const char* file : {"cells.csv", "map.csv", "utm.gpkg"}) {
    EXPECT_EQ(surfaceCosts(raster, {"--from", dir.file(file)}), byCells) << file;
  }
  // A file and a point together, in --from order (the allocation counts them so).
  EXPECT_EQ(surfaceCosts(raster, {"--from", dir.file("utm.gpkg")}),
            surfaceCosts(raster, {"--from", dir.file("map.csv")}));
  writeFile(dir.file("first.csv"), "x,y\n2,0\n");
  // --coords map governs the typed point only. The file's small x,y header still makes 2,0 a cell;
  // as a map position it would lie outside the grid.
  EXPECT_EQ(
      surfaceCosts(raster, {"--from", dir.file("first.csv"), "--coords", "map", "--from", textOf(centreOf(4, 3))}),
      byCells);
  // On a points file map units are cells, each [x, x + 1) x [y, y + 1).
  EXPECT_EQ(surfaceCosts(points, {"--coords", "map", "--from", "2.7,0", "--from", "4,3.99"}),
            surfaceCosts(points, {"--from", "2,0", "--from", "4,3"}));
}

TEST_F(MapCoordinates, ALayerInAnotherSystemIsReprojectedOntoTheGrid) {
  const Positions utm = {centreOf(2, 0), centreOf(4, 3)};
  // The stations are turned into degrees here, so the program has to turn them back into metres to
  // reach cells (2,0) and (4,3).
  writePointLayer(dir.file("wgs84.gpkg"), "GPKG", testing::reprojected(utm, kUtm33, kWgs84),
                  testing::wktOfEpsg(kWgs84));
  EXPECT_EQ(surfaceCosts(raster, {"--from", dir.file("wgs84.gpkg")}),
            surfaceCosts(raster, {"--from", "2,0", "--from", "4,3"}));
  // The all-pairs lists are reprojected the same way.
  writeFile(dir.file("cells.csv"), "x,y\n2,0\n4,3\n");
  const auto byCells = runQuorvane({raster, "-q", "--sources", dir.file("cells.csv"), "-o", dir.file("cells.out")});
  const auto byLayer = runQuorvane({raster, "-q", "--sources", dir.file("wgs84.gpkg"), "-o", dir.file("wgs.out")});
  // Both runs must have succeeded before their files are compared, or two missing results could
  // pass for equal ones.
  ASSERT_EQ(byCells.status, 0) << byCells.err;
  ASSERT_EQ(byLayer.status, 0) << byLayer.err;
  EXPECT_EQ(testing::readFile(dir.file("wgs.out")), testing::readFile(dir.file("cells.out")));
  // GeoJSON is always WGS 84, so a GeoJSON of the stations works as well.
  writePointLayer(dir.file("wgs84.geojson"), "GeoJSON", testing::reprojected(utm, kUtm33, kWgs84));
  // The layer holds two stations and FROM takes one, so the expected outcome is a refusal that
  // counts them.
  const auto route = runQuorvane({"route", raster, dir.file("wgs84.geojson"), "4,3"});
  EXPECT_EQ(route.status, 1);
  EXPECT_EQ(route.err, "quorvane: error: FROM \"" + dir.file("wgs84.geojson") + "\" names 2 points; it takes one\n");
}

TEST_F(MapCoordinates, ALayerThatCannotBePlacedOnTheGridIsRefusedNamingBothSystems) {
  // Without a system of its own a layer could be in any units.
  writePointLayer(dir.file("bare.gpkg"), "GPKG", {centreOf(2, 0)});
  // A position no coordinate system holds, and one far off in another zone.
  writePointLayer(dir.file("far.gpkg"), "GPKG", {{15, 95}, {-170, 10}}, testing::wktOfEpsg(kWgs84));
  // One run of the surface command and one of the all-pairs lists: both must word the refusal
  // alike.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"surface", raster, "-o", dir.file("c.tif"), "--from", dir.file("bare.gpkg")},
        std::vector<std::string>{raster, "-q", "--sources", dir.file("bare.gpkg"), "-o", dir.file("c.csv")}}) {
    const auto run = runQuorvane(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvane: error: \"" + dir.file("bare.gpkg") +
                           "\" has no coordinate system and the grid is in \"WGS 84 / UTM zone 33N\"; give the layer "
                           "one (ogr2ogr -a_srs)\n");
  }
  // Latitude 95 is beyond the pole, so feature 1 has no place in the UTM zone. The message stops
  // at that feature and does not mention the second.
  const auto far = runQuorvane({"surface", raster, "-o", dir.file("c.tif"), "--from", dir.file("far.gpkg")});
  EXPECT_EQ(far.status, 1);
  EXPECT_EQ(far.err, "quorvane: error: " + dir.file("far.gpkg") +
                         " feature 1: the point (15, 95) cannot be reprojected from \"WGS 84\" to the grid's \"WGS 84 "
                         "/ UTM zone 33N\"\n");
  // The far-off point gets a layer of its own because in far.gpkg the feature before it already
  // ends the run.
  writePointLayer(dir.file("off.gpkg"), "GPKG", {{-170, 10}}, testing::wktOfEpsg(kWgs84));
  const auto off = runQuorvane({"surface", raster, "-o", dir.file("c.tif"), "--from", dir.file("off.gpkg")});
  EXPECT_EQ(off.status, 1);
  // This position does reproject, but to a point far from the zone, so its coordinates are not
  // pinned down. The text before and after them is checked instead.
  EXPECT_TRUE(off.err.starts_with("quorvane: error: " + dir.file("off.gpkg") +
                                  " feature 1 at (-170, 10) in \"WGS 84\": the point ("))
      << off.err;
  EXPECT_TRUE(off.err.ends_with(") lies outside the grid, which covers X 500000 to 500125, Y 7000000 to 7000100\n"))
      << off.err;
  // c.tif is the output of the surface runs above and c.csv that of the all-pairs run. A refusal
  // must come before either is created.
  EXPECT_FALSE(std::filesystem::exists(dir.file("c.tif")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("c.csv")));
}

TEST_F(MapCoordinates, ARouteBetweenMapPointsIsTheRouteBetweenTheirCells) {
  const auto byCells = runQuorvane({"route", raster, "0,0", "4,3", "--precision", "full"});
  // If this run failed, its empty output would equal that of other failed runs, so the test stops
  // here.
  ASSERT_EQ(byCells.status, 0) << byCells.err;
  // FROM is the bottom-left corner of the whole grid, which belongs to cell (0,0). Full precision
  // keeps rounding from hiding a difference between the routes.
  EXPECT_EQ(
      runQuorvane({"route", raster, "--coords", "map", "500000,7000000", textOf(centreOf(4, 3)), "--precision", "full"})
          .out,
      byCells.out);
  writePointLayer(dir.file("to.gpkg"), "GPKG", {centreOf(4, 3)}, testing::wktOfEpsg(kUtm33));
  writeFile(dir.file("from.csv"), "x,y\n0,0\n");
  // The two ends may come from different kinds of file: FROM lists a cell, TO is a layer of map
  // points.
  EXPECT_EQ(runQuorvane({"route", raster, dir.file("from.csv"), dir.file("to.gpkg"), "--precision", "full"}).out,
            byCells.out);
  // On the points file 0.5,0.5 falls in cell (0,0) and 4.5,3.5 in cell (4,3).
  EXPECT_EQ(runQuorvane({"route", points, "--coords", "map", "0.5,0.5", "4.5,3.5", "--precision", "full"}).out,
            runQuorvane({"route", points, "0,0", "4,3", "--precision", "full"}).out);
}

TEST_F(MapCoordinates, AnEndpointThatIsNoOpenCellIsRefusedWithOneLine) {
  writeFile(dir.file("two.csv"), "x,y\n0,0\n4,3\n");
  writeFile(dir.file("none.csv"), "x,y\n");
  writeFile(dir.file("rock.csv"), "x,y\n0,0\n1,1\n");
  writeFile(dir.file("far.csv"), "x,y\n0,0\n9,9\n");
  // Five columns and four rows of 25 units. The right and top edges are named in the message but
  // belong to no cell.
  const std::string extent = "which covers X 500000 to 500125, Y 7000000 to 7000100";
  const std::string cost = dir.file("c.tif");
  struct Case {
    std::vector<std::string> args;
    int status;
    // What follows "quorvane: error: " on the first line. Left empty, only the status and the
    // absence of output are checked.
    std::string message;
  };
  // Status 1 is for input that was understood but cannot be used, 2 for a malformed command line.
  // X 500125 is (500125 - 500000) / 25 = 5, one past the last column. The point (500030, 7000030)
  // is 30 / 25 = 1.2 cells in each way, hence cell (1,1). The -1e3 must be read as a number and
  // not as an option.
  const std::vector<Case> cases = {
      {{"route", raster, "--coords", "map", "500125,7000000", "4,3"},
       1,
       "FROM: the point (500125, 7000000) lies outside the grid, " + extent},
      {{"route", raster, "--coords", "map", "0,0", "500030,7000030"},
       1,
       "FROM: the point (0, 0) lies outside the grid, " + extent},
      {{"route", raster, "--coords", "map", "500000,7000000", "500030,7000030"},
       1,
       "TO: the point (500030, 7000030) falls on rock, in cell (1,1)"},
      {{"surface", raster, "-o", cost, "--coords", "map", "--from", "-1e3,7000000"},
       1,
       "--from: the point (-1000, 7000000) lies outside the grid, " + extent},
      {{"surface", raster, "-o", cost, "--from", "2.5,0"},
       1,
       "--from 2.5,0: cell indices are two whole numbers; give map coordinates with --coords map"},
      {{"surface", raster, "-o", cost, "--from", dir.file("rock.csv")},
       1,
       dir.file("rock.csv") + ":3: (1,1) is a blocked cell of \"" + raster + "\""},
      {{"surface", points, "-o", cost, "--from", dir.file("rock.csv")},
       1,
       dir.file("rock.csv") + ":3: (1,1) is a blocked cell of \"" + points + "\""},
      // Every command words a cell outside the rectangle alike, with its bounds.
      {{"surface", raster, "-o", cost, "--to", "5,0"},
       1,
       "target (5,0) lies outside the rectangle (0,0)..(4,3) of \"" + raster + "\""},
      {{"surface", points, "-o", cost, "--from", "0,0", "--stop-at", dir.file("far.csv")},
       1,
       dir.file("far.csv") + ":3: stop cell (9,9) lies outside the rectangle (0,0)..(4,3) of \"" + points + "\""},
      {{"surface", raster, "-o", cost, "--from", dir.file("none.csv")},
       1,
       "--from \"" + dir.file("none.csv") + "\" names no points"},
      {{"route", raster, "0,0", dir.file("two.csv")},
       1,
       "TO \"" + dir.file("two.csv") + "\" names 2 points; it takes one"},
      {{"surface", raster, "-o", cost, "--from", "5;2"}, 2, "--from: expected X,Y or a file of points, got 5;2"},
      {{"route", raster, "0,0", "4,3", "--coords", "grid"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const auto run = runQuorvane(c.args);
    EXPECT_EQ(run.status, c.status);
    // A usage error goes on with the usage.
    const std::string firstLine = run.err.substr(0, run.err.find('\n') + 1);
    if (!c.message.empty()) {
      EXPECT_EQ(firstLine, "quorvane: error: " + c.message + "\n");
    }
    // The cases share this path, so a file left by one would show up here under its trace.
    EXPECT_FALSE(std::filesystem::exists(cost));
  }
}

// Every command reads its grid through the same readers, so each refuses
// (the map command too: tests/map/raster_map_test.cpp).
TEST_F(MapCoordinates, CellsThatAreNotSquareAreRefusedByEveryCommand) {
  struct Case {
    const char* name;
    std::array<double, 6> transform;
    std::string message;  // after the file's quoted name
  };
  // Sizes are lengths, so the positive row height of flipped.tif still reads as 3. In turned.tif a
  // step along a row moves by (3, 4), which is sqrt(9 + 16) = 5 units, and a step down a column by
  // (4, -3), also 5: square cells, refused for being turned.
  const std::vector<Case> cases = {
      {"wide.tif", {500000, 2, 0, 7000100, 0, -3}, ": its cells are 2 x 3 map units, not square"},
      {"flipped.tif", {500000, 2, 0, 7000100, 0, 3}, ": its cells are 2 x 3 map units, not square"},
      {"turned.tif", {500000, 3, 4, 7000100, 4, -3}, ": its cells are 5 x 5 map units, turned against the map's axes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestRaster placed = testing::smallMine();
    placed.transform = c.transform;
    const std::string path = dir.file(c.name);
    testing::writeTestRaster(path, placed);
    // The size offered for warping is the smaller side, 2, for the 2 x 3 cells, and the true side
    // of 5 for the turned ones, whose transform[1] is 3.
    const std::string side = c.transform[1] == 2 ? "2" : "5";
    const std::string line = "quorvane: error: \"" + path + "\"" + c.message +
                             "; every step is priced as on square cells, so warp it to square cells first, e.g. "
                             "gdalwarp -tr " +
                             side + " " + side + " \"" + path + "\" square.tif\n";
    // Two all-pairs runs, the second with --angles, then surface and route. The line must be the
    // same to the letter in each.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path, "-q", "-o", dir.file("out.csv")},
          std::vector<std::string>{path, "-q", "--angles", "azimuth", "-o", dir.file("out.csv")},
          std::vector<std::string>{"surface", path, "--from", "0,0", "-o", dir.file("out.tif")},
          std::vector<std::string>{"route", path, "0,0", "4,3"}}) {
      const auto run = runQuorvane(args);
      EXPECT_EQ(run.status, 1) << args[0];
      EXPECT_EQ(run.err, line) << args[0];
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.tif")));
}

}  // namespace
}  // namespace quorvane
