// Lists of sources and targets on a points file, whose cells are unit squares:
// which kind of list a file is, the cells its points name, what is refused,
// and that map points give the same answer as the cell indices they name.
// This test program has no GDAL, so a vector layer is refused here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gis/gis_support.hpp"
#include "grid/dense_grid.hpp"
#include "grid/geo_reference.hpp"
#include "grid/points_file.hpp"
#include "run/read_cells.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::runQuorvane;
using testing::writeFile;

// Four columns, three rows: (1,1) is rock (not listed), (2,2) blocked.
constexpr const char* kPoints =
    "x,y,t\n"
    "0,0,0\n1,0,45\n2,0,90\n3,0,135\n"
    "0,1,180\n2,1,-45\n3,1,-90\n"
    "0,2,-135\n1,2,0\n2,2,1\n3,2,90\n";

class PointLists : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(points, kPoints); }

  std::string list(const std::string& name, const std::string& text) const {
    writeFile(dir.file(name), text);
    return dir.file(name);
  }

  testing::TempDir dir;
  std::string points = dir.file("mine.csv");
};

TEST_F(PointLists, TheHeaderTellsMapPointsFromCellIndices) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Point> cells;
    std::vector<std::size_t> lines;
  };
  const std::vector<Case> cases = {
      // Cell indices, read as always: the header unread, text after digits ignored.
      {"cells.csv", "x,y\n3,2\n\n0,0,45\n", {{3, 2}, {0, 0}}, {2, 4}},
      {"cells.csv", "x,y\n1.9,0.5\n", {{1, 0}}, {2}},
      {"cells.csv", "y,x\n2,1\n", {{2, 1}}, {2}},  // lower case: still x first
      {"cells.csv", "X,y\n2,1\n", {{2, 1}}, {2}},  // only one capital
      {"cells.csv", "XY,YX\n2,1\n", {{2, 1}}, {2}},
      // A points file's shape: its blocked rows (t = 1, read as t is) are left
      // out, and a third field that is not the blocked value is ignored.
      {"cells.csv", "x,y,t\n0,0,45\n2,2,1\n3,2,90\n2,2, 1.0\n0,1,1,7\n", {{0, 0}, {3, 2}}, {2, 4}},
      {"cells.csv", "x,y,t\n2,2,10\n2,2,-1\n2,2,north\n2,2,\n3,2,1x\n", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, {2, 3, 4, 5}},
      // Map points: columns found by name, in any order, among others.
      {"map.csv", "Y,X\n2,1\n", {{1, 2}}, {2}},
      {"map.csv", "\xEF\xBB\xBF\"name\", \"Y\" ,X\n\"a, b\",0.5,3.25\n\n\"c\",+1e0,2\n", {{3, 0}, {2, 1}}, {2, 4}},
      {"map.csv", "x,y,X,Y\n0,0,3.5,2.5\n", {{3, 2}}, {2}},  // the capitals win
      {"stations.txt", "Y,X\n2,1\n", {{1, 2}}, {2}},         // whatever the name
      // Whole coordinates are the corner a cell holds: the cell of the same indices.
      {"map.csv", "X,Y\n0,0\n2,1\n3.999,2.999\n3,0\n", {{0, 0}, {2, 1}, {3, 2}, {3, 0}}, {2, 3, 4, 5}},
  };
  const DenseGrid grid(readPointsFile(points));
  const GeoReference geo = pixelGeoReference(4, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = list(c.name, c.text);
    const std::vector<ListedCell> listed =
        readCells(PointsGiven{path, "", PointForm::kCells, ""}, PointsGrid{geo, grid.values()});
    ASSERT_EQ(listed.size(), c.cells.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(pointText(listed[i].cell), pointText(c.cells[i])) << i;
      EXPECT_EQ(listed[i].where, path + ":" + std::to_string(c.lines[i])) << i;
    }
  }
}

// With a name field, each point is named by its row's column of that name,
// in a list of cell indices (whose blocked rows are left out) and of map
// points alike; a file without the column, or a row short of it, is refused.
TEST_F(PointLists, ANameFieldNamesEachPointByItsRow) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"cells.csv", "x,y,t,label\n0,0,45,first\n2,2,1,blocked\n\n3,2,90,\"a, b\"\n0,1,0,\n", {"first", "a, b", ""}},
      {"map.csv", "\xEF\xBB\xBFlabel,Y,X\n\"Face 7\",0.5,3.25\n\nB,1,2\n", {"Face 7", "B"}},
  };
  const DenseGrid grid(readPointsFile(points));
  const GeoReference geo = pixelGeoReference(4, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = list(c.name, c.text);
    const std::vector<ListedCell> listed =
        readCells(PointsGiven{path, "", PointForm::kCells, "", "", "label"}, PointsGrid{geo, grid.values()});
    ASSERT_EQ(listed.size(), c.names.size());
    for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].name, c.names[i]) << i;
    // Without a name field, no names.
    for (const ListedCell& cell :
         readCells(PointsGiven{path, "", PointForm::kCells, ""}, PointsGrid{geo, grid.values()}))
      EXPECT_EQ(cell.name, "");
  }
  const std::pair<const char*, std::string> refused[] = {
      {"x,y,name\n0,0,a\n", ": the header line names no column \"label\" to name its points by (--name-field)"},
      {"x,y,Label\n0,0,a\n", ": the header line names no column \"label\" to name its points by (--name-field)"},
      {"x,y,label\n0,0,a\n3,2\n", ":3: no label value"},
  };
  for (const auto& [text, says] : refused) {
    const std::string path = list("bad.csv", text);
    try {
      readCells(PointsGiven{path, "", PointForm::kCells, "", "", "label"}, PointsGrid{geo, grid.values()});
      ADD_FAILURE() << "no InputError for " << text;
    } catch (const InputError& error) {
      EXPECT_EQ(error.what(), path + says);
    }
  }
}

// The points file itself, named as both lists, asks the whole question.
TEST_F(PointLists, APointsFileListsItsOpenPoints) {
  const auto run = [&](const std::string& name, std::vector<std::string> lists) {
    std::vector<std::string> args = {points, "-q", "-o", dir.file(name)};
    args.insert(args.end(), lists.begin(), lists.end());
    const auto outcome = runQuorvane(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return readFile(dir.file(name));
  };
  const std::string whole = run("whole.csv", {});
  EXPECT_EQ(testing::lineCount(whole), 10u * 10u + 1u);
  EXPECT_EQ(run("listed.csv", {"--sources", points, "--targets", points}), whole);
}

TEST_F(PointLists, AnEmptyListNameIsRefused) {
  for (const char* option : {"--sources", "--targets"}) {
    const auto run = runQuorvane({points, "-q", option, "", "-o", dir.file("out.csv")});
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              std::string("quorvane: error: ") + option + ": expected a file name, got nothing");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv"))) << option;
  }
}

TEST(VectorLayerNames, AreToldByTheirEnding) {
  for (const char* name :
       {"a.gpkg", "A.GPKG", "b.shp", "c.geojson", "d.json", "e.fgb", "f.kml", "g.gml", "h.gpx", "dir.csv/i.Gpkg"}) {
    EXPECT_TRUE(namesVectorLayer(name)) << name;
  }
  for (const char* name : {"a.csv", "b.txt", "gpkg", "c.gpkg.csv", "dir.gpkg/d.csv", "/dev/fd/63", ""}) {
    EXPECT_FALSE(namesVectorLayer(name)) << name;
  }
}

TEST_F(PointLists, RefusesAListedPointWithOneLineNamingIt) {
  struct Case {
    const char* name;
    const char* text;
    std::string message;  // after the list's path
  };
  const std::vector<Case> cases = {
      {"rock.csv", "X,Y\n0.5,0.5\n1.5,1.5\n", ":3: the point (1.5, 1.5) falls on rock, in cell (1,1)"},
      {"blocked.csv", "X,Y\n2,2\n", ":2: the point (2, 2) falls on rock, in cell (2,2)"},
      {"top.csv", "X,Y\n1,3\n", ":2: the point (1, 3) lies outside the grid, which covers X 0 to 4, Y 0 to 3"},
      {"right.csv", "X,Y\n4,0\n", ":2: the point (4, 0) lies outside the grid, which covers X 0 to 4, Y 0 to 3"},
      {"left.csv", "X,Y\n-0.001,1\n",
       ":2: the point (-0.001, 1) lies outside the grid, which covers X 0 to 4, Y 0 to 3"},
      {"word.csv", "X,Y\n1,2\n1,north\n", ":3: Y is not a number: \"north\""},
      {"short.csv", "X,Y\n1\n", ":2: no Y value"},
      {"cells.csv", "x,y\n1,1\n", ":2: (1,1) is a blocked cell of \"" + points + "\""},
      // This program has no GIS linked in: the line says why, whether the build has no GDAL or no module beside it.
      {"layer.gpkg", "", "\" is a vector layer, but " + missingGisSupport()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = list(c.name, c.text);
    const std::string prefix = c.message.starts_with("\"") ? "\"" : "";
    for (const char* option : {"--sources", "--targets"}) {
      const auto run = runQuorvane({points, "-q", option, path, "-o", dir.file("out.csv")});
      EXPECT_EQ(run.status, 1) << option;
      EXPECT_EQ(run.err, "quorvane: error: " + prefix + path + c.message + "\n") << option;
      EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv"))) << option;
    }
  }
}

TEST_F(PointLists, MapPointsGiveTheAnswerOfTheirCells) {
  const std::string cellSources = list("cell-sources.csv", "x,y\n3,2\n0,0\n2,1\n0,0\n");
  const std::string cellTargets = list("cell-targets.csv", "x,y\n1,2\n3,0\n0,1\n");
  // Centres, whole corners and points on edges, in a column order of their own.
  const std::string mapSources = list("map-sources.csv", "id,Y,X\n1,2.5,3.5\n2,0,0\n3,1,2.5\n4,0.999,0.001\n");
  const std::string mapTargets = list("map-targets.csv", "X,Y\n1,2\n3.5,0.5\n0,1.5\n");
  for (const std::string format : {"csv", "npy"}) {
    SCOPED_TRACE(format);
    const auto runWith = [&](const std::string& sources, const std::string& targets, const std::string& name) {
      std::vector<std::string> args = {points, "-q", "--sources", sources, "--targets", targets, "-o", dir.file(name)};
      if (format == "csv") args.insert(args.end(), {"--precision", "full"});
      const auto run = runQuorvane(args);
      EXPECT_EQ(run.status, 0) << run.err;
      return readFile(dir.file(name));
    };
    const std::string byCells = runWith(cellSources, cellTargets, "cells." + format);
    EXPECT_EQ(runWith(mapSources, mapTargets, "map." + format), byCells);
    if (format == "csv") {
      EXPECT_EQ(testing::lineCount(byCells), 13u);  // 4 x 3 pairs and the header
    } else {
      EXPECT_EQ(readFile(dir.file("map.axes.csv")), readFile(dir.file("cells.axes.csv")));
    }
  }
}

// The run's identity holds the whole question's open points, however the
// lists named them: the shards of one shared matrix may each name them their
// own way, and together make the whole run's matrix.
TEST_F(PointLists, ShardsOfOneMatrixMayNameTheirSourcesEitherWay) {
  const std::string cellSources = list("cell-sources.csv", "x,y\n3,2\n0,0\n2,1\n0,2\n");
  const std::string mapSources = list("map-sources.csv", "X,Y\n3.5,2.5\n0,0\n2,1\n0.5,2.5\n");
  const std::string targets = list("targets.csv", "x,y\n1,2\n3,0\n");
  const auto run = [&](const std::string& sources, const std::string& output, const char* shard) {
    std::vector<std::string> args = {points, "-q", "--sources", sources, "--targets", targets, "-o", dir.file(output)};
    if (shard != nullptr) args.insert(args.end(), {"--shard", shard});
    const auto outcome = runQuorvane(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  };
  run(cellSources, "whole.npy", nullptr);
  run(mapSources, "shared.npy", "1/2");
  EXPECT_FALSE(std::filesystem::exists(dir.file("shared.npy")));  // half its rows
  run(cellSources, "shared.npy", "2/2");
  EXPECT_EQ(readFile(dir.file("shared.npy")), readFile(dir.file("whole.npy")));
  EXPECT_EQ(readFile(dir.file("shared.axes.csv")), readFile(dir.file("whole.axes.csv")));
}

}  // namespace
}  // namespace quorvane
