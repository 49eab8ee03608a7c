// `quorvane surface` from the command line: its rasters against the all-pairs
// results (from sources, and with --to toward targets), a raster input
// against its points-file twin, the input's georeference carried over, and
// its usage and input errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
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
using testing::ReadBackRaster;
using testing::runQuorvane;
using testing::TempDir;

class SurfaceCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeTestRaster(raster, testing::smallMine());
    testing::writeFile(points, testing::pointsFileOf(testing::smallMine()));
  }

  // Runs the surface command on `input` with the sources given, writing all
  // three rasters named after `name`.
  void runSurface(const std::string& input, const std::string& name, const std::vector<std::string>& sources,
                  const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"surface",      input,
                                     "-o",           dir.file(name + "-cost.tif"),
                                     "--backlink",   dir.file(name + "-back.tif"),
                                     "--allocation", dir.file(name + "-alloc.tif")};
    for (const std::string& source : sources) args.insert(args.end(), {"--from", source});
    args.insert(args.end(), more.begin(), more.end());
    const auto run = runQuorvane(args);
    ASSERT_EQ(run.status, 0) << run.err;
  }

  TempDir dir;
  std::string raster = dir.file("mine.tif");
  std::string points = dir.file("mine.csv");
};

// The all-pairs costs from the source at (x, y), keyed by target "x,y", as the
// results file gives them at full precision (-1: unreachable); with
// `toIt`, the costs to the target at (x, y), keyed by source.
std::map<std::string, double> allPairsCostsFrom(const std::string& results, const std::string& source,
                                                bool toIt = false) {
  std::map<std::string, double> costs;
  std::istringstream rows(results);
  std::string row;
  std::getline(rows, row);  // header
  while (std::getline(rows, row)) {
    std::vector<std::string> fields;
    std::istringstream columns(row);
    for (std::string field; std::getline(columns, field, ',');) fields.push_back(field);
    const std::string from = fields[0] + "," + fields[1];
    const std::string to = fields[2] + "," + fields[3];
    if ((toIt ? to : from) != source) continue;
    costs[toIt ? from : to] = std::strtod(fields[4].c_str(), nullptr);
  }
  return costs;
}

// The value of tool cell (x, y) of a raster read back top row first.
double cellOf(const ReadBackRaster& file, int x, int y) {
  return file.topDown[static_cast<std::size_t>((file.height - 1 - y) * file.width + x)];
}

// The cost raster at `costPath` holds the all-pairs costs from `source` in
// `results`, and NoData (-1) on rock and the blocked cell, which are no targets.
void expectAllPairsCosts(const std::string& costPath, const std::string& results, const std::string& source) {
  const ReadBackRaster cost = readBackRaster(costPath);
  const std::map<std::string, double> expected = allPairsCostsFrom(results, source);
  ASSERT_EQ(expected.size(), 16u);
  std::size_t open = 0;
  for (int y = 0; y < cost.height; ++y) {
    for (int x = 0; x < cost.width; ++x) {
      const auto target = expected.find(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(cellOf(cost, x, y), target == expected.end() ? -1.0 : target->second) << x << "," << y;
      open += target == expected.end() ? 0 : 1;
    }
  }
  EXPECT_EQ(open, 16u);
}

// At the standard prices and at chosen ones, given to both commands.
TEST_F(SurfaceCommand, CostsAreTheAllPairsCostsFromThatSource) {
  ASSERT_EQ(runQuorvane({points, "-q", "--precision", "full", "-o", dir.file("standard.csv")}).status, 0);
  const std::string standard = testing::readFile(dir.file("standard.csv"));
  for (const std::vector<std::string>& prices : {std::vector<std::string>{}, {"--prices", "2800,1,1.5"}}) {
    std::vector<std::string> args = {points, "-q", "--precision", "full", "-o", dir.file("all.csv")};
    args.insert(args.end(), prices.begin(), prices.end());
    ASSERT_EQ(runQuorvane(args).status, 0);
    const std::string results = testing::readFile(dir.file("all.csv"));
    EXPECT_EQ(results == standard, prices.empty());
    for (const std::string source : {"0,0", "4,2", "3,3"}) {
      SCOPED_TRACE(source + (prices.empty() ? "" : " at chosen prices"));
      runSurface(raster, "s", {source}, prices);
      expectAllPairsCosts(dir.file("s-cost.tif"), results, source);
    }
  }
}

TEST_F(SurfaceCommand, ARasterAndItsPointsFileGiveTheSameRasters) {
  runSurface(raster, "raster", {"0,0", "4,3"});
  runSurface(points, "points", {"0,0", "4,3"});
  for (const char* kind : {"-cost.tif", "-back.tif", "-alloc.tif"}) {
    const ReadBackRaster fromRaster = readBackRaster(dir.file(std::string("raster") + kind));
    const ReadBackRaster fromPoints = readBackRaster(dir.file(std::string("points") + kind));
    EXPECT_EQ(fromRaster.topDown, fromPoints.topDown) << kind;
    EXPECT_EQ(fromRaster.transform, fromPoints.transform) << kind;
    EXPECT_EQ(fromRaster.noData, fromPoints.noData) << kind;
    EXPECT_EQ(fromRaster.type, fromPoints.type) << kind;
  }
  // Both sources own some cells, and NoData marks rock in the allocation.
  const ReadBackRaster allocation = readBackRaster(dir.file("raster-alloc.tif"));
  EXPECT_EQ(cellOf(allocation, 0, 0), 0);
  EXPECT_EQ(cellOf(allocation, 4, 3), 1);
  EXPECT_EQ(cellOf(allocation, 1, 1), -1);
}

// A grid as a raster and its points-file twin, every value written in full.
struct GridTwins {
  std::string raster;
  std::string points;
};

GridTwins writeTwins(const TempDir& dir, const std::string& name, const testing::TestRaster& grid) {
  const GridTwins twins{dir.file(name + ".tif"), dir.file(name + ".csv")};
  testing::writeTestRaster(twins.raster, grid);
  std::string text = "x,y,t\n";
  for (std::int32_t y = 0; y < grid.height; ++y) {
    for (std::int32_t x = 0; x < grid.width; ++x) {
      const double value = grid.topDown[static_cast<std::size_t>((grid.height - 1 - y) * grid.width + x)];
      if (grid.noData && value == *grid.noData) continue;
      char written[40];
      std::snprintf(written, sizeof written, "%.17g", value);
      text += std::to_string(x) + "," + std::to_string(y) + "," + written + "\n";
    }
  }
  testing::writeFile(twins.points, text);
  return twins;
}

// Under every reading a raster's surface and route are its points-file
// twin's, to the bit: compass bearings (fractions too), no corner cutting, a
// friction (rock where it is 0), and a friction a cell cannot take, refused
// with the same line.
TEST_F(SurfaceCommand, ARasterUnderEveryReadingGivesItsPointsFilesRastersAndRoutes) {
  testing::TestRaster bearings = testing::smallMine();
  for (double& value : bearings.topDown) {
    if (value != testing::kRock) value = std::fmod(450.0 - value, 360.0);
  }
  bearings.topDown[7] = 12.5;  // a fraction, folded into its sector
  const GridTwins plain = writeTwins(dir, "plain", testing::smallMine());
  const GridTwins compass = writeTwins(dir, "compass", bearings);
  testing::TestRaster friction = testing::smallMine();
  for (std::size_t k = 0; k < friction.topDown.size(); ++k) friction.topDown[k] = 1 + static_cast<double>(k % 3) * 0.25;
  friction.topDown[16] = 0;  // tool cell (1,0), open in the grid: rock
  friction.noData.reset();
  testing::writeTestRaster(dir.file("friction.tif"), friction);
  friction.topDown[8] = std::numeric_limits<double>::infinity();  // tool cell (3,2)
  testing::writeTestRaster(dir.file("dear.tif"), friction);
  struct Case {
    const GridTwins* grid;
    std::vector<std::string> reading;
    int status;
  };
  const std::vector<Case> cases = {
      {&compass, {"--angles", "azimuth"}, 0},
      {&compass, {"--angles", "azimuth", "--no-corner-cutting"}, 0},
      {&compass, {"--angles", "azimuth", "--friction", dir.file("friction.tif")}, 0},
      {&plain, {"--no-corner-cutting", "--friction", dir.file("friction.tif")}, 0},
      {&plain, {"--angles", "math", "--prices", "2800,1,1.5"}, 0},
      {&compass, {"--angles", "azimuth", "--friction", dir.file("dear.tif")}, 1},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& r : c.reading) trace.append(" ").append(r);
    SCOPED_TRACE(trace);
    std::vector<testing::CliOutcome> runs;
    for (const std::string& input : {c.grid->raster, c.grid->points}) {
      const std::string name = input == c.grid->raster ? "r" : "p";
      std::vector<std::string> args = {"surface",      input,
                                       "-o",           dir.file(name + "-cost.tif"),
                                       "--backlink",   dir.file(name + "-back.tif"),
                                       "--allocation", dir.file(name + "-alloc.tif"),
                                       "--from",       "0,0",
                                       "--from",       "4,3"};
      args.insert(args.end(), c.reading.begin(), c.reading.end());
      runs.push_back(runQuorvane(args));
      args = {"route", input, "0,0", "4,3", "--precision", "full"};
      args.insert(args.end(), c.reading.begin(), c.reading.end());
      runs.push_back(runQuorvane(args));
    }
    for (const testing::CliOutcome& run : runs) EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(runs[0].err, runs[2].err);
    EXPECT_EQ(runs[1].err, runs[3].err);
    EXPECT_EQ(runs[1].out, runs[3].out);
    if (c.status != 0) {
      EXPECT_NE(runs[0].err.find("cell (3,2) (raster column 3, row 1): friction inf is not finite"), std::string::npos)
          << runs[0].err;
      continue;
    }
    EXPECT_NE(runs[1].out.find("4,3"), std::string::npos) << runs[1].out;
    for (const char* kind : {"-cost.tif", "-back.tif", "-alloc.tif"}) {
      EXPECT_EQ(readBackRaster(dir.file(std::string("r") + kind)).topDown,
                readBackRaster(dir.file(std::string("p") + kind)).topDown)
          << kind;
    }
  }
}

// The flows of a raster written as compass bearings, read under --angles
// azimuth, give the escape routes the plain angles give, and the raster its
// points file's, with a friction too.
TEST_F(SurfaceCommand, EscapeRoutesOverARastersBearingsAreItsPlainAnglesRoutes) {
  testing::TestRaster bearings = testing::smallMine();
  for (double& value : bearings.topDown) {
    if (value == 1) value = testing::kRock;  // rock under the plain reading
    if (value != testing::kRock) value = std::fmod(450.0 - value, 360.0);
  }
  testing::writeTestRaster(dir.file("bearings.tif"), bearings);
  testing::TestRaster friction = testing::smallMine();
  for (std::size_t k = 0; k < friction.topDown.size(); ++k) friction.topDown[k] = 1 + static_cast<double>(k % 4) * 0.25;
  friction.noData.reset();
  testing::writeTestRaster(dir.file("friction.tif"), friction);
  testing::writeFile(dir.file("from.csv"), "x,y\n0,0\n4,2\n3,3\n");
  testing::writeFile(dir.file("to.csv"), "x,y\n1,0\n4,3\n");
  for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"--friction", dir.file("friction.tif")}}) {
    SCOPED_TRACE(more.empty() ? "no friction" : "a friction");
    std::vector<std::string> plain = {"route",       raster, "--from", dir.file("from.csv"), "--to", dir.file("to.csv"),
                                      "--precision", "full"};
    plain.insert(plain.end(), more.begin(), more.end());
    std::vector<std::string> compass = plain;
    compass[1] = dir.file("bearings.tif");
    compass.insert(compass.end(), {"--angles", "azimuth"});
    std::vector<std::string> listed = plain;
    listed[1] = points;
    const auto fromPlain = runQuorvane(plain);
    const auto fromCompass = runQuorvane(compass);
    const auto fromPoints = runQuorvane(listed);
    ASSERT_EQ(fromPlain.status, 0) << fromPlain.err;
    ASSERT_EQ(fromCompass.status, 0) << fromCompass.err;
    EXPECT_EQ(fromCompass.out, fromPlain.out);
    EXPECT_EQ(fromPoints.out, fromPlain.out);
    EXPECT_NE(fromPlain.out.find("Least cost from"), std::string::npos) << fromPlain.out;
  }
}

TEST_F(SurfaceCommand, BacklinksStepFromACheaperNeighbour) {
  runSurface(raster, "s", {"0,0"});
  const ReadBackRaster cost = readBackRaster(dir.file("s-cost.tif"));
  const ReadBackRaster back = readBackRaster(dir.file("s-back.tif"));
  EXPECT_EQ(back.type, GDT_Byte);
  EXPECT_EQ(cellOf(back, 0, 0), 255);  // the source
  EXPECT_EQ(cellOf(back, 1, 0), 1);    // from (0,0) by the move (+1, 0), code 1
  EXPECT_EQ(cellOf(back, 0, 1), 3);    // from (0,0) by the move (0, +1), code 3
  const int dx[8] = {-1, 1, 0, 0, 1, -1, 1, -1};
  const int dy[8] = {0, 0, -1, 1, 1, -1, -1, 1};
  for (int y = 0; y < back.height; ++y) {
    for (int x = 0; x < back.width; ++x) {
      const double code = cellOf(back, x, y);
      if (code == 255) continue;
      ASSERT_LT(code, 8);
      const int d = static_cast<int>(code);
      EXPECT_LT(cellOf(cost, x - dx[d], y - dy[d]), cellOf(cost, x, y)) << x << "," << y;
      EXPECT_GE(cellOf(cost, x - dx[d], y - dy[d]), 0) << x << "," << y;
    }
  }
}

TEST_F(SurfaceCommand, CellsBeyondTheLimitAreNoData) {
  runSurface(raster, "s", {"0,0"}, {"--max-cost", "3"});
  const ReadBackRaster cost = readBackRaster(dir.file("s-cost.tif"));
  const ReadBackRaster back = readBackRaster(dir.file("s-back.tif"));
  const ReadBackRaster allocation = readBackRaster(dir.file("s-alloc.tif"));
  EXPECT_EQ(cellOf(cost, 3, 0), 3);  // along the bottom drift, flowing east
  EXPECT_EQ(cellOf(cost, 4, 0), -1);
  EXPECT_EQ(cellOf(back, 4, 0), 255);
  EXPECT_EQ(cellOf(allocation, 4, 0), -1);
  for (const double value : cost.topDown) EXPECT_LE(value, 3);
}

// Stopped at cells, the surface is the whole one on every cell below the
// whole number above the dearest stop cell's cost, and NoData on the rest,
// from a raster, its points file, and by the step graph's sweep.
TEST_F(SurfaceCommand, StoppedAtCellsKeepsTheWholeSurfaceBelowTheDearestOnesNextUnit) {
  for (const std::vector<std::string>& reading : {std::vector<std::string>{}, {"--no-corner-cutting"}}) {
    for (const std::string* input : {&raster, &points}) {
      SCOPED_TRACE(*input + (reading.empty() ? "" : " without corner cutting"));
      runSurface(*input, "whole", {"0,0"}, reading);
      std::vector<std::string> more = reading;
      more.insert(more.end(), {"--stop-at", "2,0", "--stop-at", "1,0"});
      runSurface(*input, "stopped", {"0,0"}, more);
      const ReadBackRaster whole = readBackRaster(dir.file("whole-cost.tif"));
      const ReadBackRaster stopped = readBackRaster(dir.file("stopped-cost.tif"));
      const ReadBackRaster wholeBack = readBackRaster(dir.file("whole-back.tif"));
      const ReadBackRaster stoppedBack = readBackRaster(dir.file("stopped-back.tif"));
      const double bound = std::floor(cellOf(whole, 2, 0)) + 1;
      std::size_t kept = 0;
      std::size_t left = 0;
      for (int y = 0; y < whole.height; ++y) {
        for (int x = 0; x < whole.width; ++x) {
          const double cost = cellOf(whole, x, y);
          const bool below = cost != -1 && cost < bound;
          EXPECT_EQ(cellOf(stopped, x, y), below ? cost : -1) << x << "," << y;
          EXPECT_EQ(cellOf(stoppedBack, x, y), below ? cellOf(wholeBack, x, y) : 255) << x << "," << y;
          kept += below ? 1 : 0;
          left += !below && cost != -1 ? 1 : 0;
        }
      }
      EXPECT_GT(kept, 2u);
      EXPECT_GT(left, 5u);
    }
  }
}

// float32 is the float64 surface rounded to the nearest float, NoData where
// that has none; compression changes no value.
TEST_F(SurfaceCommand, Float32AndCompressedSurfacesHoldTheSameCosts) {
  runSurface(raster, "wide", {"0,0", "4,3"});
  const ReadBackRaster wide = readBackRaster(dir.file("wide-cost.tif"));
  EXPECT_EQ(wide.type, GDT_Float64);
  for (const char* compress : {"none", "deflate", "zstd"}) {
    SCOPED_TRACE(compress);
    runSurface(raster, "narrow", {"0,0", "4,3"}, {"--dtype", "float32", "--compress", compress});
    const ReadBackRaster narrow = readBackRaster(dir.file("narrow-cost.tif"));
    EXPECT_EQ(narrow.type, GDT_Float32);
    EXPECT_EQ(narrow.noData, wide.noData);
    ASSERT_EQ(narrow.topDown.size(), wide.topDown.size());
    for (std::size_t k = 0; k < wide.topDown.size(); ++k) {
      EXPECT_EQ(narrow.topDown[k], static_cast<double>(static_cast<float>(wide.topDown[k]))) << k;
    }
    runSurface(raster, "packed", {"0,0", "4,3"}, {"--compress", compress});
    EXPECT_EQ(readBackRaster(dir.file("packed-cost.tif")).topDown, wide.topDown);
  }
}

TEST_F(SurfaceCommand, KeepsTheInputsGeoreferenceAndGdalReadsEveryFile) {
  testing::TestRaster placed = testing::smallMine();
  placed.transform = std::array<double, 6>{500000, 25, 0, 7000100, 0, -25};
  placed.wkt = testing::wktOfEpsg(32633);
  testing::writeTestRaster(raster, placed);
  runSurface(raster, "s", {"0,0"});
  for (const char* kind : {"-cost.tif", "-back.tif", "-alloc.tif"}) {
    const std::string path = dir.file(std::string("s") + kind);
    const ReadBackRaster file = readBackRaster(path);
    EXPECT_EQ(file.transform, *placed.transform) << kind;
    EXPECT_TRUE(testing::sameCoordinateSystem(file.wkt, placed.wkt)) << kind;
    const auto info = testing::runGdalTool("gdalinfo", testing::shellQuoted(path));
    if (!info) GTEST_SKIP() << "gdalinfo is not installed";
    EXPECT_EQ(info->status, 0) << info->output;
  }
}

// Toward targets under each rule a run may set, against the all-pairs costs
// to them: the cost is the cheapest target's, the allocation the first
// listed of those that cost it, and the links walk there downhill. The
// surface sums a path's prices from the target's end and the all-pairs run
// from the source's, so the two may differ by a rounding or so a step.
// A raster under a friction raster (and the corner rule) is read as cells;
// its points-file twin under the same friction as a CSV takes the points'
// grid. Both give the same rasters, from sources and toward targets, the
// friction in floats (Float32) or in doubles (1.1 is no float), with rock
// where the friction is 0 or NoData; and a friction out of bounds is
// refused naming the raster's cell.
TEST_F(SurfaceCommand, ARasterUnderAFrictionRasterGivesItsPointsFilesRasters) {
  const std::vector<double> friction = {
      1.25, 1.5,  1, 1.75, 1,               //
      1,    1.5,  0, 1.25, 1.5,             //
      1.5,  1,    1, 1,    testing::kRock,  //
      1.75, 1.25, 1, 1.5,  1,               //
  };
  for (const GDALDataType type : {GDT_Float32, GDT_Float64}) {
    testing::TestRaster frictionRaster = testing::smallMine();
    frictionRaster.type = type;
    frictionRaster.topDown = friction;
    if (type == GDT_Float64) frictionRaster.topDown[0] = 1.1;
    testing::writeTestRaster(dir.file("f.tif"), frictionRaster);
    std::string csv = "x,y,f\n";
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) {
        const double f = frictionRaster.topDown[static_cast<std::size_t>((3 - y) * 5 + x)];
        char value[40];
        std::snprintf(value, sizeof value, "%.17g", f == testing::kRock ? 0.0 : f);
        csv += std::to_string(x) + "," + std::to_string(y) + "," + value + "\n";
      }
    }
    testing::writeFile(dir.file("f.csv"), csv);
    for (const bool corners : {false, true}) {
      for (const char* way : {"--from", "--to"}) {
        SCOPED_TRACE(std::string(type == GDT_Float32 ? "Float32 " : "Float64 ") + way + (corners ? " corners" : ""));
        std::vector<std::string> more = {"--prices", "1,1,1"};
        if (corners) more.push_back("--no-corner-cutting");
        for (const char* cell : {"0,0", "4,3", "0,0"}) more.insert(more.end(), {way, cell});
        std::vector<std::string> onRaster = more;
        onRaster.insert(onRaster.end(), {"--friction", dir.file("f.tif")});
        std::vector<std::string> onPoints = more;
        onPoints.insert(onPoints.end(), {"--friction", dir.file("f.csv")});
        runSurface(raster, "raster", {}, onRaster);
        runSurface(points, "points", {}, onPoints);
        for (const char* kind : {"-cost.tif", "-back.tif", "-alloc.tif"}) {
          const ReadBackRaster fromRaster = readBackRaster(dir.file(std::string("raster") + kind));
          const ReadBackRaster fromPoints = readBackRaster(dir.file(std::string("points") + kind));
          EXPECT_EQ(fromRaster.topDown, fromPoints.topDown) << kind;
        }
        // Rock by its friction; a cost of the cell of friction 1.1 or 1.25.
        const ReadBackRaster cost = readBackRaster(dir.file("raster-cost.tif"));
        EXPECT_EQ(cellOf(cost, 2, 2), -1);
        EXPECT_EQ(cellOf(cost, 4, 1), -1);
        EXPECT_GT(cellOf(cost, 0, 3), 0);
      }
    }
  }
  // The corner rule alone reads the raster as cells too.
  for (const char* way : {"--from", "--to"}) {
    SCOPED_TRACE(std::string("corners alone ") + way);
    const std::vector<std::string> more = {"--no-corner-cutting", way, "0,0", way, "4,3"};
    runSurface(raster, "raster", {}, more);
    runSurface(points, "points", {}, more);
    for (const char* kind : {"-cost.tif", "-back.tif", "-alloc.tif"}) {
      EXPECT_EQ(readBackRaster(dir.file(std::string("raster") + kind)).topDown,
                readBackRaster(dir.file(std::string("points") + kind)).topDown)
          << kind;
    }
  }
  testing::TestRaster dear = testing::smallMine();
  dear.topDown = friction;
  dear.topDown[5] = std::numeric_limits<double>::infinity();  // tool cell (0,2)
  testing::writeTestRaster(dir.file("dear.tif"), dear);
  const auto run = runQuorvane(
      {"surface", raster, "--from", "0,0", "--friction", dir.file("dear.tif"), "-o", dir.file("refused.tif")});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("dear.tif: cell (0,2) (raster column 0, row 1): friction inf is not finite"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("refused.tif")));
}

TEST_F(SurfaceCommand, ToTargetsGivesTheAllPairsCostsToTheCheapestAndLinksThatWalkThere) {
  std::string friction = "x,y,f\n";
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      friction += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(1 + (x + 2 * y) % 3 * 0.25) + "\n";
    }
  }
  testing::writeFile(dir.file("friction.csv"), friction);
  const std::vector<std::vector<std::string>> rules = {
      {},
      {"--prices", "2800,1,1.5"},
      {"--max-cost", "6"},
      {"--angles", "math", "--no-corner-cutting"},
      {"--friction", dir.file("friction.csv")},
  };
  const int dx[8] = {-1, 1, 0, 0, 1, -1, 1, -1};
  const int dy[8] = {0, 0, -1, 1, 1, -1, -1, 1};
  for (const std::vector<std::string>& rule : rules) {
    const bool limited = !rule.empty() && rule[0] == "--max-cost";
    std::vector<std::string> args = {points, "-q", "--precision", "full", "-o", dir.file("all.csv")};
    if (!limited) args.insert(args.end(), rule.begin(), rule.end());
    ASSERT_EQ(runQuorvane(args).status, 0);
    const std::string results = testing::readFile(dir.file("all.csv"));
    // The standard reading takes the raster, the others its points file.
    const std::string input = rule.empty() || (rule[0] != "--angles" && rule[0] != "--friction") ? raster : points;
    for (const std::vector<std::string>& targets :
         {std::vector<std::string>{"4,2"}, {"3,3", "0,0"}, {"0,0", "4,3", "0,0"}}) {
      std::string trace = "to";
      for (const std::string& t : targets) trace.append(" ").append(t);
      for (const std::string& r : rule) trace.append(" ").append(r);
      SCOPED_TRACE(trace);
      std::vector<std::string> surface = {"surface",      input,
                                          "-o",           dir.file("to-cost.tif"),
                                          "--backlink",   dir.file("to-back.tif"),
                                          "--allocation", dir.file("to-alloc.tif")};
      for (const std::string& t : targets) surface.insert(surface.end(), {"--to", t});
      surface.insert(surface.end(), rule.begin(), rule.end());
      const auto run = runQuorvane(surface);
      ASSERT_EQ(run.status, 0) << run.err;
      const ReadBackRaster cost = readBackRaster(dir.file("to-cost.tif"));
      const ReadBackRaster back = readBackRaster(dir.file("to-back.tif"));
      const ReadBackRaster allocation = readBackRaster(dir.file("to-alloc.tif"));
      std::vector<std::map<std::string, double>> toTarget;
      for (const std::string& t : targets) toTarget.push_back(allPairsCostsFrom(results, t, true));
      std::size_t walked = 0;
      for (int y = 0; y < cost.height; ++y) {
        for (int x = 0; x < cost.width; ++x) {
          const std::string cell = std::to_string(x) + "," + std::to_string(y);
          const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(b); };
          std::vector<double> costs;
          double least = -1;
          for (std::size_t t = 0; t < targets.size(); ++t) {
            const auto found = toTarget[t].find(cell);
            // A target's cost to itself is no row of the results.
            costs.push_back(cell == targets[t] ? 0 : found == toTarget[t].end() ? -1 : found->second);
            if (costs.back() >= 0 && (least < 0 || costs.back() < least)) least = costs.back();
          }
          if (limited && least > 6) least = -1;
          int first = -1;
          for (std::size_t t = 0; t < targets.size() && least >= 0 && first < 0; ++t) {
            if (costs[t] >= 0 && same(costs[t], least)) first = static_cast<int>(t);
          }
          EXPECT_TRUE(same(cellOf(cost, x, y), least)) << cell << ": " << cellOf(cost, x, y) << " against " << least;
          EXPECT_EQ(cellOf(allocation, x, y), first) << cell;
          if (least <= 0) {
            EXPECT_EQ(cellOf(back, x, y), 255) << cell;
            continue;
          }
          // Downhill by the links to the allocated target.
          int px = x;
          int py = y;
          for (int steps = 0; cellOf(back, px, py) != 255 && steps < 20; ++steps) {
            const auto d = static_cast<int>(cellOf(back, px, py));
            ASSERT_LT(d, 8) << cell;
            EXPECT_LT(cellOf(cost, px + dx[d], py + dy[d]), cellOf(cost, px, py)) << cell;
            EXPECT_EQ(cellOf(allocation, px + dx[d], py + dy[d]), first) << cell;
            px += dx[d];
            py += dy[d];
          }
          EXPECT_EQ(std::to_string(px) + "," + std::to_string(py), targets[static_cast<std::size_t>(first)]) << cell;
          ++walked;
        }
      }
      EXPECT_GT(walked, limited ? 0u : 5u);
    }
  }
  // The float32 and compressed forms hold the same costs toward targets.
  runSurface(raster, "wide", {}, {"--to", "4,2", "--to", "0,0"});
  runSurface(raster, "narrow", {}, {"--to", "4,2", "--to", "0,0", "--dtype", "float32", "--compress", "zstd"});
  const ReadBackRaster wide = readBackRaster(dir.file("wide-cost.tif"));
  const ReadBackRaster narrow = readBackRaster(dir.file("narrow-cost.tif"));
  ASSERT_EQ(narrow.topDown.size(), wide.topDown.size());
  for (std::size_t k = 0; k < wide.topDown.size(); ++k) {
    EXPECT_EQ(narrow.topDown[k], static_cast<double>(static_cast<float>(wide.topDown[k]))) << k;
  }
}

TEST_F(SurfaceCommand, RefusesBadRequestsWithOneLineAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::string cost = dir.file("cost.tif");
  const Case cases[] = {
      {{"surface", raster, "-o", cost}, 2, "--from X,Y (costs from sources) or --to X,Y"},
      {{"surface", raster, "--from", "0,0", "--to", "4,3", "-o", cost}, 2, "not both"},
      {{"surface", raster, "--to", "0;0", "-o", cost}, 2, "0;0"},
      {{"surface", raster, "--to", "5,0", "-o", cost}, 1, "target (5,0) lies outside"},
      {{"surface", raster, "--to", "0,0", "--to", "1,2", "-o", cost}, 1, "(1,2)"},  // rock
      {{"surface", points, "--to", "1,1", "-o", cost}, 1, "(1,1)"},                 // blocked
      {{"surface", raster, "--from", "0,0"}, 2, "--output"},
      {{"surface", raster, "--from", "0;0", "-o", cost}, 2, "0;0"},
      {{"surface", raster, "--from", "0,0", "-o", cost, "--max-cost", "-1"}, 2, "--max-cost"},
      {{"surface", raster, "--from", "0,0", "-o", cost, "--backlink", cost}, 2, "different files"},
      {{"surface", raster, "--from", "0,0", "-o", cost, "--dtype", "float16"}, 2, "--dtype"},
      {{"surface", raster, "--from", "0,0", "-o", cost, "--dtype", "Float32"}, 2, "--dtype"},
      {{"surface", raster, "--from", "0,0", "-o", cost, "--compress", "lzma"}, 2, "--compress"},
      {{"surface", raster, "--from", "1,2", "-o", cost}, 1, "(1,2)"},  // rock
      {{"surface", raster, "--from", "1,1", "-o", cost}, 1, "(1,1)"},  // blocked
      {{"surface", raster, "--from", "5,0", "-o", cost}, 1, "outside"},
      {{"surface", raster, "--from", "0,0", "--stop-at", "5,0", "-o", cost}, 1, "stop cell (5,0) lies outside"},
      {{"surface", points, "--from", "0,0", "--stop-at", "1,2", "-o", cost}, 1, "(1,2) is a blocked cell"},
      {{"surface", raster, "--from", "0,0", "--stop-at", "1,2", "-o", cost}, 1, "(1,2) is a blocked cell"},
      {{"surface", raster, "--from", "0,0", "--stop-at", "1", "-o", cost}, 2, "--stop-at"},
      {{"surface", points, "--from", "0,0", "--from", "-1,0", "-o", cost}, 1, "(-1,0)"},
      {{"surface", dir.file("none.tif"), "--from", "0,0", "-o", cost}, 1, "none.tif"},
      // A later raster that cannot be written fails before the first is.
      {{"surface", raster, "--from", "0,0", "-o", cost, "--allocation", dir.file("no/such/folder/a.tif")},
       1,
       "folder/a.tif"},
      {{"surface", raster, "--from", "0,0", "-o", cost, "--backlink", raster}, 1, "mine.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 1]);
    const auto run = runQuorvane(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    if (c.status == 1) {
      EXPECT_EQ(testing::lineCount(run.err), 1u) << run.err;
    } else {
      // One error line, then the usage.
      EXPECT_EQ(run.err.find("quorvane: error: "), 0u) << run.err;
      EXPECT_LT(run.err.find(c.says), run.err.find('\n')) << run.err;
      EXPECT_EQ(run.err.find("error", run.err.find('\n')), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(cost));
  }
}

}  // namespace
}  // namespace quorvane
