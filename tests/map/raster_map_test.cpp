// `quorvane map` from a raster: the bundled example's GeoTIFF twin draws the
// same picture as its points file; a georeferenced raster's endpoints in map
// coordinates or files, and its axes; cells that are not square refused.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "gis/gdal_fixture.hpp"
#include "gis/mine_fixture.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::runQuorvane;
using testing::TempDir;

// The picture's title names the input file, so both copies get the same name
// in directories of their own; GDAL tells the raster by its content. PNG
// only: Cairo numbers the parts of an SVG per process, so two SVGs drawn in
// one process differ in those numbers (the end-to-end test compares SVGs
// drawn by separate runs).
TEST(RasterMap, TheExamplesTwinDrawsTheSamePicture) {
  const TempDir dir;
  const std::filesystem::path examples(QUORVANE_EXAMPLES_DIR);
  std::filesystem::create_directories(dir.path() / "points");
  std::filesystem::create_directories(dir.path() / "raster");
  const std::string points = dir.file("points/mine_drifts");
  const std::string raster = dir.file("raster/mine_drifts");
  std::filesystem::copy_file(examples / "mine_drifts.csv", points);
  std::filesystem::copy_file(examples / "mine_drifts.tif", raster);
  for (const char* picture : {"map.png"}) {
    for (const std::vector<std::string>& route : {std::vector<std::string>{}, {"--from", "0,9", "--to", "29,19"}}) {
      SCOPED_TRACE(std::string(picture) + (route.empty() ? "" : " with a route"));
      std::vector<std::string> fromPoints = {"map", points, "-o", dir.file(std::string("points-") + picture)};
      std::vector<std::string> fromRaster = {"map", raster, "-o", dir.file(std::string("raster-") + picture)};
      fromPoints.insert(fromPoints.end(), route.begin(), route.end());
      fromRaster.insert(fromRaster.end(), route.begin(), route.end());
      const auto drawnFromPoints = runQuorvane(fromPoints);
      const auto drawnFromRaster = runQuorvane(fromRaster);
      ASSERT_EQ(drawnFromPoints.status, 0) << drawnFromPoints.err;
      ASSERT_EQ(drawnFromRaster.status, 0) << drawnFromRaster.err;
      const std::string expected = readFile(dir.file(std::string("points-") + picture));
      EXPECT_GT(expected.size(), 1000u);
      EXPECT_TRUE(readFile(dir.file(std::string("raster-") + picture)) == expected);
    }
  }
}

// The small mine in UTM zone 33N at 25 m a cell, its bottom-left corner at
// (500000, 7000000), and its twin without a georeference.
class GeoreferencedMap : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TestRaster placed = testing::smallMine();
    placed.transform = std::array<double, 6>{500000, 25, 0, 7000100, 0, -25};
    placed.wkt = testing::wktOfEpsg(32633);
    std::filesystem::create_directories(dir.path() / "placed");
    std::filesystem::create_directories(dir.path() / "plain");
    testing::writeTestRaster(raster, placed);
    testing::writeTestRaster(plain, testing::smallMine());
  }

  TempDir dir;
  // The same name in both directories: the picture's title shows it.
  std::string raster = dir.file("placed/mine.tif");
  std::string plain = dir.file("plain/mine.tif");
};

TEST_F(GeoreferencedMap, APictureFromMapPointsIsThePictureFromTheirCells) {
  const auto byCells = runQuorvane({"map", raster, "-o", dir.file("cells.png"), "--from", "0,0", "--to", "4,3"});
  ASSERT_EQ(byCells.status, 0) << byCells.err;
  testing::writePointLayer(dir.file("to.gpkg"), "GPKG", {{500112.5, 7000087.5}}, testing::wktOfEpsg(32633));
  const auto byMap = runQuorvane({"map", raster, "-o", dir.file("map.png"), "--coords", "map", "--from",
                                  "500000,7000000", "--to", dir.file("to.gpkg")});
  ASSERT_EQ(byMap.status, 0) << byMap.err;
  EXPECT_TRUE(readFile(dir.file("map.png")) == readFile(dir.file("cells.png")));
  // The axes count map units, so the picture is not its plain twin's.
  ASSERT_EQ(runQuorvane({"map", plain, "-o", dir.file("plain.png"), "--from", "0,0", "--to", "4,3"}).status, 0);
  EXPECT_FALSE(readFile(dir.file("plain.png")) == readFile(dir.file("cells.png")));
}

TEST_F(GeoreferencedMap, AnEndpointThatIsNoSinglePointOnTheGridIsRefused) {
  testing::writeFile(dir.file("two.csv"), "x,y\n0,0\n4,3\n");
  const std::string picture = dir.file("m.png");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--from", dir.file("two.csv")}, "--from \"" + dir.file("two.csv") + "\" names 2 points; it takes one"},
      {{"--coords", "map", "--from", "0,0"},
       "--from: the point (0, 0) lies outside the grid, which covers X 500000 to 500125, Y 7000000 to 7000100"},
      {{"--coords", "map", "--from", "500000,7000000", "--to", "500030,7000030"},
       "--to: the point (500030, 7000030) falls on rock, in cell (1,1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"map", raster, "-o", picture};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = runQuorvane(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvane: error: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(picture));
  }
}

TEST_F(GeoreferencedMap, CellsThatAreNotSquareAreRefused) {
  testing::TestRaster wide = testing::smallMine();
  wide.transform = std::array<double, 6>{0, 2, 0, 12, 0, -3};
  testing::writeTestRaster(dir.file("wide.tif"), wide);
  const auto run = runQuorvane({"map", dir.file("wide.tif"), "-o", dir.file("m.png")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quorvane: error: \"" + dir.file("wide.tif") +
                         "\": its cells are 2 x 3 map units, not square; every step is priced as on square cells, so "
                         "warp it to square cells first, e.g. gdalwarp -tr 2 2 \"" +
                         dir.file("wide.tif") + "\" square.tif\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("m.png")));
}

}  // namespace
}  // namespace quorvane
