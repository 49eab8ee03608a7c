// Rasters wherever a points file is accepted: the all-pairs run and the route
// command give the same answers for a raster as for its points-file twin, and
// a whole large raster needs --all.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "gdal_fixture.hpp"
#include "mine_fixture.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::pointsFileOf;
using testing::readFile;
using testing::runQuorvane;
using testing::smallMine;
using testing::TempDir;
using testing::TestRaster;
using testing::writeFile;
using testing::writeTestRaster;

class RasterInput : public ::testing::Test {
 protected:
  void SetUp() override {
    writeTestRaster(raster, smallMine());
    writeFile(points, pointsFileOf(smallMine()));
  }

  TempDir dir;
  std::string raster = dir.file("mine.tif");
  std::string points = dir.file("mine.csv");
};

// GRASS r.watershed's drainage codes in a raster: east along the middle row
// (8, and -8 leaving the region), NoData rock; read as d8 the codes that are
// no d8 code are named; a 0 (a depression) is refused naming its cell.
TEST_F(RasterInput, GrassCodesRouteAsTheyPointAndA0IsRefusedByItsCell) {
  const std::string codes = dir.file("drainage.tif");
  writeTestRaster(codes, TestRaster{3, 2, GDT_Int16, {8, 8, -8, 3, -32768, 5}, -32768.0, std::nullopt, ""});
  const auto east = runQuorvane({"route", codes, "0,1", "2,1", "--angles", "grass"});
  ASSERT_EQ(east.status, 0) << east.err;
  EXPECT_EQ(east.err, "");
  EXPECT_EQ(east.out.substr(0, east.out.find('\n')), "Least cost from (0,1) to (2,1): 2");
  const auto asD8 = runQuorvane({"route", codes, "0,1", "1,1", "--angles", "d8"});
  ASSERT_EQ(asD8.status, 0) << asD8.err;
  EXPECT_EQ(asD8.err.substr(0, asD8.err.find(" that d8")), "quorvane: note: 3 cells hold values") << asD8.err;
  const std::string sink = dir.file("sink.tif");
  writeTestRaster(sink, TestRaster{3, 2, GDT_Int16, {8, 8, -8, 8, 0, 8}, -32768.0, std::nullopt, ""});
  const auto refused = runQuorvane({"route", sink, "0,1", "2,1", "--angles", "grass"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.substr(0, refused.err.find(": 0 is")),
            "quorvane: error: " + sink + ": cell (1,0) (raster column 1, row 1)")
      << refused.err;
}

TEST_F(RasterInput, AllPairsResultsMatchThePointsFile) {
  for (const char* engine : {"fast", "reference"}) {
    const auto fromRaster = runQuorvane({raster, "-q", "--engine", engine, "-o", dir.file("raster.csv")});
    const auto fromPoints = runQuorvane({points, "-q", "--engine", engine, "-o", dir.file("points.csv")});
    ASSERT_EQ(fromRaster.status, 0) << fromRaster.err;
    ASSERT_EQ(fromPoints.status, 0) << fromPoints.err;
    const std::string rows = readFile(dir.file("raster.csv"));
    // 16 open cells (three of rock, one blocked): 256 rows and a header.
    EXPECT_EQ(testing::lineCount(rows), 257u) << engine;
    EXPECT_EQ(rows, readFile(dir.file("points.csv"))) << engine;
  }
}

TEST_F(RasterInput, RouteMatchesThePointsFile) {
  const auto fromRaster = runQuorvane({"route", raster, "0,0", "4,3", "--precision", "full"});
  const auto fromPoints = runQuorvane({"route", points, "0,0", "4,3", "--precision", "full"});
  ASSERT_EQ(fromRaster.status, 0) << fromRaster.err;
  EXPECT_NE(fromRaster.out.find("Least cost from (0,0) to (4,3)"), std::string::npos) << fromRaster.out;
  EXPECT_EQ(fromRaster.out, fromPoints.out);
}

TEST_F(RasterInput, RockAndTheBlockedValueAreNotOpenPoints) {
  for (const char* cell : {"2,3", "1,2"}) {  // NoData, then the value 1
    const auto run = runQuorvane({"route", raster, cell, "0,0"});
    EXPECT_EQ(run.status, 1) << cell;
    EXPECT_NE(run.err.find(raster), std::string::npos) << run.err;
    EXPECT_EQ(testing::lineCount(run.err), 1u) << run.err;
  }
}

TEST_F(RasterInput, MapCoordinatesFollowTheRastersGeotransform) {
  testing::TestRaster placed = smallMine();
  placed.transform = std::array<double, 6>{500000, 25, 0, 7000100, 0, -25};
  writeTestRaster(raster, placed);
  ASSERT_EQ(runQuorvane({raster, "-q", "-o", dir.file("cells.csv")}).status, 0);
  const auto run = runQuorvane({raster, "-q", "--coords", "map", "-o", dir.file("map.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream cells(readFile(dir.file("cells.csv")));
  std::istringstream map(readFile(dir.file("map.csv")));
  std::string cellRow;
  std::string mapRow;
  std::size_t rows = 0;
  while (std::getline(cells, cellRow) && std::getline(map, mapRow)) {
    if (rows++ == 0) {
      EXPECT_EQ(mapRow, cellRow);  // the header
      continue;
    }
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(std::sscanf(cellRow.c_str(), "%d,%d,%d,%d,", &x1, &y1, &x2, &y2), 4) << cellRow;
    double mx1 = 0, my1 = 0, mx2 = 0, my2 = 0;
    ASSERT_EQ(std::sscanf(mapRow.c_str(), "%lf,%lf,%lf,%lf,", &mx1, &my1, &mx2, &my2), 4) << mapRow;
    // Column x from the left, row 3 - y from the top, each taken at its centre.
    EXPECT_EQ(mx1, 500000 + 25 * (x1 + 0.5)) << mapRow;
    EXPECT_EQ(my1, 7000100 - 25 * (3 - y1 + 0.5)) << mapRow;
    EXPECT_EQ(mx2, 500000 + 25 * (x2 + 0.5)) << mapRow;
    EXPECT_EQ(my2, 7000100 - 25 * (3 - y2 + 0.5)) << mapRow;
    // The cost column is the cell run's, the distance in map units: 25 a cell.
    const auto column = [](const std::string& row, int fromEnd) {
      std::size_t comma = row.size();
      for (int k = 0; k < fromEnd; ++k) comma = row.rfind(',', comma - 1);
      const std::size_t end = fromEnd == 1 ? row.size() : row.find(',', comma + 1);
      return row.substr(comma + 1, end - comma - 1);
    };
    EXPECT_EQ(column(mapRow, 2), column(cellRow, 2)) << mapRow;
    // Both rounded to six digits.
    const double cellDistance = std::stod(column(cellRow, 1));
    EXPECT_NEAR(std::stod(column(mapRow, 1)), 25 * cellDistance, 25 * cellDistance * 1e-5) << mapRow;
  }
  EXPECT_EQ(rows, 257u);
}

// An all-open raster of `width` x `height` cells flowing east.
void writeOpenRaster(const std::string& path, std::int32_t width, std::int32_t height) {
  TestRaster open;
  open.width = width;
  open.height = height;
  open.type = GDT_Int16;
  open.topDown.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0);
  writeTestRaster(path, open);
}

TEST_F(RasterInput, AWholeLargeRasterNeedsAll) {
  struct Case {
    std::int32_t width, height;  // open cells: width * height
    std::vector<std::string> more;
    int status;
  };
  const std::string sources = dir.file("sources.csv");
  writeFile(sources, "x,y\n0,0\n");
  const Case cases[] = {
      {200, 100, {}, 0},  // 20000: the most without --all
      {177, 113, {}, 2},  // 20001
      {177, 113, {"--all"}, 0},
      {177, 113, {"--sources", sources}, 0},  // a narrower question needs no --all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width * c.height) + (c.more.empty() ? "" : " with " + c.more[0]));
    const std::string large = dir.file("large.tif");
    const std::string output = dir.file("large.csv");
    writeOpenRaster(large, c.width, c.height);
    // One source's block alone keeps the run short: the last, or the one listed.
    const std::string lastShard = std::to_string(c.width * c.height) + "/" + std::to_string(c.width * c.height);
    std::vector<std::string> args = {large, "-q", "-o", output};
    if (c.more.empty() || c.more[0] == "--all") args.insert(args.end(), {"--shard", lastShard});
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto run = runQuorvane(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(testing::lineCount(readFile(output)), static_cast<std::size_t>(c.width * c.height) + 1);
    } else {
      EXPECT_EQ(testing::lineCount(run.err), 1u) << run.err;
      EXPECT_NE(run.err.find("--all"), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(output));
    }
    std::filesystem::remove(output);
  }
}

}  // namespace
}  // namespace quorvane
