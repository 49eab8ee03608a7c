// --sources and --targets as map points on a georeferenced raster: a
// GeoPackage, a GeoJSON layer and an X,Y CSV give the answer of the cell
// indices they snap to, map positions the tool wrote read back as their
// cells, refusals name the file and the line or feature, and shards may list
// their sources either way.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gdal_fixture.hpp"
#include "mine_fixture.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::runQuorvane;
using testing::writeFile;
using testing::writePointLayer;

using Positions = std::vector<std::array<double, 2>>;

// The small mine at 25 map units a cell with its bottom-left corner at
// (500000, 7000000): cell (x, y) spans map x from 500000 + 25x and map y from
// 7000000 + 25y, 25 units each way.
class MapPointLists : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TestRaster placed = testing::smallMine();
    placed.transform = std::array<double, 6>{500000, 25, 0, 7000100, 0, -25};
    testing::writeTestRaster(raster, placed);
    writeFile(points, testing::pointsFileOf(testing::smallMine()));
  }

  // Each way of giving `positions`: an X,Y CSV, a GeoPackage and a GeoJSON layer.
  std::vector<std::string> layersOf(const std::string& name, const Positions& positions) const {
    std::string csv = "name,X,Y\n";
    for (const auto& [x, y] : positions) csv += "\"a, b\"," + std::to_string(x) + "," + std::to_string(y) + "\n";
    writeFile(dir.file(name + ".csv"), csv);
    writePointLayer(dir.file(name + ".gpkg"), "GPKG", positions);
    writePointLayer(dir.file(name + ".geojson"), "GeoJSON", positions);
    return {dir.file(name + ".csv"), dir.file(name + ".gpkg"), dir.file(name + ".geojson")};
  }

  // Runs `input` with the lists and returns the results file's bytes.
  std::string answer(const std::string& input, const std::string& sources, const std::string& targets,
                     const std::string& output, const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args = {input, "-q", "--sources", sources, "--targets", targets, "-o", dir.file(output)};
    args.insert(args.end(), more.begin(), more.end());
    const auto run = runQuorvane(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return readFile(dir.file(output));
  }

  testing::TempDir dir;
  std::string raster = dir.file("mine.tif");
  std::string points = dir.file("mine.csv");
};

TEST_F(MapPointLists, EveryFormGivesTheAnswerOfTheCellsItSnapsTo) {
  writeFile(dir.file("sources.csv"), "x,y\n0,0\n4,3\n2,2\n3,0\n0,3\n0,0\n");
  writeFile(dir.file("targets.csv"), "x,y\n4,0\n2,1\n4,2\n");
  const Positions sources = {
      {500012.5, 7000012.5},  // the centre of (0,0)
      {500124.9, 7000099.9},  // just inside the top-right corner of (4,3)
      {500050, 7000050},      // the corner of four cells: (2,2), right of it and above
      {500075, 7000010},      // the edge between (2,0) and (3,0): the right one
      {500000, 7000075},      // the grid's left edge, on the edge between rows 2 and 3: (0,3)
      {500000, 7000000},      // the grid's bottom-left corner
  };
  const Positions targets = {
      {500110, 7000000},      // the grid's bottom edge: (4,0)
      {500060, 7000025},      // the edge between (2,0) and (2,1): the upper one
      {500112.5, 7000062.5},  // the centre of (4,2)
  };
  const std::vector<std::string> full = {"--precision", "full"};
  const std::string expected = answer(raster, dir.file("sources.csv"), dir.file("targets.csv"), "cells.csv", full);
  EXPECT_EQ(testing::lineCount(expected), 19u);  // 6 x 3 pairs and the header
  const std::vector<std::string> sourceLayers = layersOf("map-sources", sources);
  const std::vector<std::string> targetLayers = layersOf("map-targets", targets);
  for (std::size_t form = 0; form < sourceLayers.size(); ++form) {
    SCOPED_TRACE(sourceLayers[form]);
    EXPECT_EQ(answer(raster, sourceLayers[form], targetLayers[form], "map.csv", full), expected);
  }
}

// The row and column positions of a matrix's axes file, as an X,Y CSV.
std::string axisPositions(const std::string& axes, const std::string& axis) {
  std::istringstream lines(axes);
  std::string line;
  std::getline(lines, line);
  std::string csv = "X,Y\n";
  while (std::getline(lines, line)) {
    const std::string prefix = axis + ",";
    if (!line.starts_with(prefix)) continue;
    const std::size_t xStart = line.find(',', prefix.size()) + 1;  // past the index
    csv += line.substr(xStart) + "\n";
  }
  return csv;
}

TEST_F(MapPointLists, MapPositionsTheToolWroteReadBackAsTheirCells) {
  writeFile(dir.file("sources.csv"), "x,y\n4,3\n0,0\n2,1\n");
  writeFile(dir.file("targets.csv"), "x,y\n2,2\n4,0\n0,3\n3,2\n");
  for (const std::string& input : {raster, points}) {
    SCOPED_TRACE(input);
    const std::vector<std::string> map = {"--coords", "map"};
    const std::string first = answer(input, dir.file("sources.csv"), dir.file("targets.csv"), "first.npy", map);
    const std::string axes = readFile(dir.file("first.axes.csv"));
    writeFile(dir.file("read-sources.csv"), axisPositions(axes, "row"));
    writeFile(dir.file("read-targets.csv"), axisPositions(axes, "column"));
    EXPECT_EQ(testing::lineCount(readFile(dir.file("read-targets.csv"))), 5u);
    EXPECT_EQ(answer(input, dir.file("read-sources.csv"), dir.file("read-targets.csv"), "again.npy", map), first);
    EXPECT_EQ(readFile(dir.file("again.axes.csv")), axes);
  }
}

std::string geoJson(const std::string& geometries) {
  return R"({"type": "FeatureCollection", "features": [)" + geometries + "]}";
}

std::string feature(const std::string& geometry) {
  return R"({"type": "Feature", "properties": {}, "geometry": )" + geometry + "}";
}

TEST_F(MapPointLists, ARefusedPointIsNamedOnOneLine) {
  struct Case {
    std::string name;
    std::string message;  // after the list's path
  };
  writePointLayer(dir.file("rock.gpkg"), "GPKG", {{500012.5, 7000012.5}, {500080, 7000030}});
  writeFile(dir.file("outside.geojson"), geoJson(feature(R"({"type": "Point", "coordinates": [500125, 7000050]})")));
  writeFile(dir.file("line.geojson"),
            geoJson(feature(R"({"type": "Point", "coordinates": [500010, 7000010]})") + ", " +
                    feature(R"({"type": "LineString", "coordinates": [[500010, 7000010], [500030, 7000010]]})")));
  writeFile(dir.file("rock.csv"), "X,Y\n500012.5,7000012.5\n500062.5,7000087.5\n");
  writeFile(dir.file("top.csv"), "X,Y\n500010,7000100\n");
  writeFile(dir.file("word.csv"), "X,Y\n500010,7000010\n500010,7e6x\n");
  const std::vector<Case> cases = {
      {"rock.gpkg", " feature 2: the point (500080, 7000030) falls on rock, in cell (3,1)"},
      {"outside.geojson",
       " feature 0: the point (500125, 7000050) lies outside the grid, which covers X 500000 to 500125, Y 7000000 to "
       "7000100"},
      {"line.geojson", " feature 1 is a LINESTRING, not a single point"},
      {"rock.csv", ":3: the point (500062.5, 7000087.5) falls on rock, in cell (2,3)"},
      {"top.csv",
       ":2: the point (500010, 7000100) lies outside the grid, which covers X 500000 to 500125, Y 7000000 to 7000100"},
      {"word.csv", ":3: Y is not a number: \"7e6x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = dir.file(c.name);
    for (const char* option : {"--sources", "--targets"}) {
      const auto run = runQuorvane({raster, "-q", option, list, "-o", dir.file("out.csv")});
      EXPECT_EQ(run.status, 1) << option;
      EXPECT_EQ(run.err, "quorvane: error: " + list + c.message + "\n") << option;
      EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv"))) << option;
    }
  }
}

// The run's identity holds the open points a list resolves to, not how it
// named them: shards of one shared matrix may list their sources either way.
TEST_F(MapPointLists, ShardsOfOneMatrixMayNameTheirSourcesEitherWay) {
  writeFile(dir.file("sources.csv"), "x,y\n0,0\n4,3\n2,2\n3,0\n");
  writeFile(dir.file("targets.csv"), "x,y\n4,0\n2,1\n");
  writePointLayer(dir.file("sources.gpkg"), "GPKG",
                  {{500012.5, 7000012.5}, {500112.5, 7000087.5}, {500062.5, 7000062.5}, {500087.5, 7000012.5}});
  const std::string whole = answer(raster, dir.file("sources.csv"), dir.file("targets.csv"), "whole.npy");
  answer(raster, dir.file("sources.gpkg"), dir.file("targets.csv"), "shared.npy", {"--shard", "1/2"});
  EXPECT_FALSE(std::filesystem::exists(dir.file("shared.npy")));  // half its rows
  EXPECT_EQ(answer(raster, dir.file("sources.csv"), dir.file("targets.csv"), "shared.npy", {"--shard", "2/2"}), whole);
}

}  // namespace
}  // namespace quorvane
