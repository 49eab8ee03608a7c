// `quorvane route ... -o LINE`: the route the text output lists, written as
// a line through the cells' map positions with its cost and length, and the
// requests it refuses; and `route --from --to -o LINES`, every source's
// route, the text output's routes as lines with their ends.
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

// Every route of an escape-route text output, at full precision.
std::vector<TextRoute> textRoutes(const std::string& text) {
  std::vector<TextRoute> routes;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("Least cost from ")) {
      routes.push_back({std::stod(line.substr(line.rfind(": ") + 2)), {}});
    } else if (!line.starts_with("Route of ")) {
      const std::size_t comma = line.find(',');
      routes.back().cells.push_back(Point{std::stoi(line.substr(0, comma)), std::stoi(line.substr(comma + 1))});
    }
  }
  return routes;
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
      const std::vector<MapXY> centre = {{500012.5 + 25 * cell.x, 7000100 - 25 * (3 - cell.y) - 12.5}};
      EXPECT_TRUE(testing::sameVertices({line.vertices[k]}, testing::verticesAsWritten(name, centre, 32633))) << k;
    }
    EXPECT_TRUE(testing::sameCoordinateSystem(line.wkt, testing::wktAsWritten(name, wkt)));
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

// --name-field: each route's source and target named from their files, a
// GeoPackage layer's field, a CSV of map points' column or a cell list's
// column alike, in either output; a point given as X,Y has no name, and a
// file without the field is refused with one line.
TEST_F(RouteCommand, NamesEachRoutesEndsFromTheNamedField) {
  // Cell (0,3) and cell (2,2) as map points; targets (4,0) and (3,3).
  testing::writePointLayer(dir.file("faces.gpkg"), "GPKG", {{500012.5, 7000087.5}, {500062.5, 7000062.5}}, wkt,
                           {"Face 7", "drift B"});
  testing::writeFile(dir.file("faces.csv"),
                     "name,X,Y\n\"Face 7\",500012.5,7000087.5\n\"drift B\",500062.5,7000062.5\n");
  testing::writeFile(dir.file("refuges.csv"), "x,y,name\n4,0,Refuge 1\n3,3,\"Refuge 2, east\"\n4,0,again\n");
  const std::vector<std::string> named = {"--coords", "map", "--to", dir.file("refuges.csv"), "--name-field", "name"};
  for (const std::string& sources : {dir.file("faces.gpkg"), dir.file("faces.csv")}) {
    for (const char* name : {"named.gpkg", "named.geojson"}) {
      SCOPED_TRACE(sources + " " + name);
      std::vector<std::string> args = {"route", raster, "--from", sources, "-o", dir.file(name)};
      args.insert(args.end(), named.begin(), named.end());
      // The cell list's targets are cell indices whatever --coords says of X,Y arguments.
      const auto run = runQuorvane(args);
      ASSERT_EQ(run.status, 0) << run.err;
      const testing::RouteLayerFile file = testing::readRouteLayer(dir.file(name));
      ASSERT_EQ(file.features.size(), 2u);
      const auto targetName = [](const testing::RouteFeature& f) {
        return f.values.at("to_x") == 500112.5 ? "Refuge 1" : "Refuge 2, east";  // the first listed at (4,0)
      };
      EXPECT_EQ(file.features[0].texts.at("from_name"), "Face 7");
      EXPECT_EQ(file.features[1].texts.at("from_name"), "drift B");
      for (const testing::RouteFeature& feature : file.features) {
        EXPECT_EQ(feature.texts.at("to_name"), targetName(feature));
        EXPECT_EQ(feature.types.at("from_name"), OFTString);
        EXPECT_EQ(feature.values.size(), 8u);
      }
    }
  }
  // An X,Y source has no name; without --name-field, no name fields.
  const auto one = runQuorvane({"route", raster, "--from", "0,3", "--to", dir.file("refuges.csv"), "-o",
                                dir.file("one.gpkg"), "--name-field", "name"});
  ASSERT_EQ(one.status, 0) << one.err;
  const testing::RouteLayerFile oneFile = testing::readRouteLayer(dir.file("one.gpkg"));
  ASSERT_EQ(oneFile.features.size(), 1u);
  EXPECT_EQ(oneFile.features[0].texts.at("from_name"), "");
  EXPECT_FALSE(oneFile.features[0].texts.at("to_name").empty());
  ASSERT_EQ(
      runQuorvane({"route", raster, "--from", "0,3", "--to", dir.file("refuges.csv"), "-o", dir.file("plain.gpkg")})
          .status,
      0);
  EXPECT_EQ(testing::readRouteLayer(dir.file("plain.gpkg")).features[0].values.count("from_name"), 0u);

  const auto noField = runQuorvane({"route", raster, "--coords", "map", "--from", dir.file("faces.gpkg"), "--to",
                                    dir.file("refuges.csv"), "-o", dir.file("x.gpkg"), "--name-field", "label"});
  EXPECT_EQ(noField.status, 1);
  EXPECT_EQ(noField.err, "quorvane: error: \"" + dir.file("faces.gpkg") +
                             "\" has no field \"label\" to name its points by (--name-field)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.gpkg")));
  // Names go only into a layer of escape routes.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"route", raster, "--from", "0,3", "--to", "4,0", "--name-field", "name"},
           {"route", raster, "0,3", "4,0", "-o", dir.file("y.gpkg"), "--name-field", "name"}}) {
    const auto refused = runQuorvane(args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--name-field requires"), std::string::npos) << refused.err;
  }
}

// Sources as a cell list and as one map point, targets as a list: the file
// holds the text output's routes in its order, each a line through its cells'
// centres with its ends' map positions, its cost to the last bit and length.
TEST_F(RouteCommand, WritesEveryEscapeRouteAsALineWithItsEnds) {
  testing::writeFile(dir.file("sources.csv"), "x,y\n0,0\n0,3\n2,2\n4,0\n0,0\n");
  testing::writeFile(dir.file("targets.csv"), "x,y\n4,0\n3,3\n");
  const std::vector<std::string> listed = {
      "route", raster, "--from", dir.file("sources.csv"), "--to", dir.file("targets.csv")};
  const std::vector<std::string> mapPoint = {
      "route", raster, "--coords", "map", "--from", "500062.5,7000062.5", "--to", dir.file("targets.csv")};
  for (const auto& args : {listed, mapPoint}) {
    std::vector<std::string> asText = args;
    asText.insert(asText.end(), {"--precision", "full"});
    const auto text = runQuorvane(asText);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    const std::vector<TextRoute> expected = textRoutes(text.out);
    // Each source in its order; the map point lies in cell (2,2).
    const std::vector<Point> sources =
        args == listed ? std::vector<Point>{{0, 0}, {0, 3}, {2, 2}, {4, 0}, {0, 0}} : std::vector<Point>{{2, 2}};
    ASSERT_EQ(expected.size(), sources.size()) << text.out;
    for (std::size_t k = 0; k < sources.size(); ++k) {
      EXPECT_EQ(expected[k].cells.front(), sources[k]) << k;
      EXPECT_TRUE(expected[k].cells.back() == (Point{4, 0}) || expected[k].cells.back() == (Point{3, 3})) << k;
    }
    for (const char* name : {"routes.gpkg", "routes.geojson"}) {
      SCOPED_TRACE(name);
      std::vector<std::string> toFile = args;
      toFile.insert(toFile.end(), {"-o", dir.file(name)});
      const auto run = runQuorvane(toFile);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, std::to_string(expected.size()) + (expected.size() == 1 ? " route" : " routes") +
                             " written to " + dir.file(name) + "\n");
      const testing::RouteLayerFile file = testing::readRouteLayer(dir.file(name));
      EXPECT_TRUE(testing::sameCoordinateSystem(file.wkt, testing::wktAsWritten(name, wkt)));
      ASSERT_EQ(file.features.size(), expected.size());
      const auto centre = [](Point cell) { return MapXY{500012.5 + 25 * cell.x, 7000100 - 25 * (3 - cell.y) - 12.5}; };
      for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        const testing::RouteFeature& feature = file.features[k];
        const std::vector<Point>& cells = expected[k].cells;
        std::vector<MapXY> vertices;
        for (const Point cell : cells) vertices.push_back(centre(cell));
        if (cells.size() == 1) vertices.push_back(vertices.front());
        // GeoJSON's lines in longitude and latitude; the ends' attributes stay the grid's map coordinates.
        EXPECT_TRUE(testing::sameVertices(feature.vertices, testing::verticesAsWritten(name, vertices, 32633)));
        EXPECT_EQ(feature.values.at("from_x"), centre(cells.front()).x);
        EXPECT_EQ(feature.values.at("from_y"), centre(cells.front()).y);
        EXPECT_EQ(feature.values.at("to_x"), centre(cells.back()).x);
        EXPECT_EQ(feature.values.at("to_y"), centre(cells.back()).y);
        EXPECT_EQ(feature.types.at("from_x"), OFTReal);
        EXPECT_EQ(feature.values.at("cost"), expected[k].cost);
        EXPECT_EQ(feature.values.at("cells"), static_cast<double>(cells.size()));
      }
    }
  }
  // The source (4,0) is a target: its route is that one cell, at no cost.
  const std::vector<TextRoute> routes = textRoutes(runQuorvane(listed).out);
  ASSERT_EQ(routes.size(), 5u);
  EXPECT_EQ(routes[3].cells, (std::vector<Point>{{4, 0}}));
  EXPECT_EQ(routes[3].cost, 0);
  EXPECT_EQ(routes[0].cells, routes[4].cells);
}

// Two drifts that no step joins: a source of the far one has no route, is
// named on standard error and left out; with no source that reaches a
// target, nothing is written. A points file's ends are its cell indices.
TEST_F(RouteCommand, AnUnreachableSourceIsNamedAndLeftOut) {
  testing::writeFile(dir.file("apart.csv"), "x,y,t\n0,0,0\n1,0,0\n3,0,0\n4,0,0\n");
  testing::writeFile(dir.file("sources.csv"), "x,y\n4,0\n0,0\n3,0\n");
  const std::string line = dir.file("routes.geojson");
  const auto run =
      runQuorvane({"route", dir.file("apart.csv"), "--from", dir.file("sources.csv"), "--to", "1,0", "-o", line});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string listed = dir.file("sources.csv");
  EXPECT_EQ(run.err, "quorvane: note: no target can be reached from (4,0) (" + listed +
                         ":2); it has no route\nquorvane: note: no target can be reached from (3,0) (" + listed +
                         ":4); it has no route\nquorvane: note: 2 of 3 sources reach no target\n");
  const testing::RouteLayerFile file = testing::readRouteLayer(line);
  ASSERT_EQ(file.features.size(), 1u);
  const testing::RouteFeature& feature = file.features.front();
  EXPECT_EQ(feature.values.at("from_x"), 0);
  EXPECT_EQ(feature.values.at("to_x"), 1);
  EXPECT_EQ(feature.values.at("to_y"), 0);
  EXPECT_EQ(feature.types.at("from_x"), OFTInteger);
  EXPECT_EQ(feature.values.at("cost"), 1);
  EXPECT_EQ(feature.vertices, (std::vector<MapXY>{{0.5, 0.5}, {1.5, 0.5}}));

  // -q silences the closing message and the notes.
  const auto quiet =
      runQuorvane({"route", dir.file("apart.csv"), "--from", dir.file("sources.csv"), "--to", "1,0", "-o", line, "-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");

  std::filesystem::remove(line);
  testing::writeFile(dir.file("far.csv"), "x,y\n3,0\n4,0\n");
  for (const std::string& from : {std::string("4,0"), dir.file("far.csv")}) {
    for (const bool toFile : {true, false}) {
      std::vector<std::string> args = {"route", dir.file("apart.csv"), "--from", from, "--to", "0,0"};
      if (toFile) args.insert(args.end(), {"-o", line});
      const auto none = runQuorvane(args);
      SCOPED_TRACE(from + (toFile ? " to a file" : " as text"));
      EXPECT_EQ(none.status, 1);
      EXPECT_EQ(none.err, std::string("quorvane: error: no target can be reached from ") +
                              (from == "4,0" ? "(4,0)" : "any of the 2 sources") + " in \"" + dir.file("apart.csv") +
                              "\"; nothing " + (toFile ? "written" : "printed") + "\n");
      EXPECT_EQ(none.out, "");
      EXPECT_FALSE(std::filesystem::exists(line));
    }
  }
}

TEST_F(RouteCommand, RefusesABadEscapeRouteRequestWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::string line = dir.file("routes.gpkg");
  testing::writeFile(dir.file("targets.csv"), "x,y\n4,0\n1,2\n");
  const Case cases[] = {
      {{"route", raster, "0,0", "4,3", "--from", "1,1", "-o", line}, 2, "not both"},
      {{"route", raster, "0,0", "--to", "4,3", "-o", line}, 2, "not both"},
      {{"route", raster, "--from", "0,0", "-o", line}, 2, "--from needs --to"},
      {{"route", raster, "--to", "0,0", "-o", line}, 2, "--to needs --from"},
      {{"route", raster, "-o", line}, 2, "route needs FROM and TO, or --from and --to"},
      {{"route", raster, "--from", "0,0", "--to", "4,3", "-o", line, "--precision", "3"}, 2, "--precision"},
      {{"route", raster, "--from", "0,0", "--to", dir.file("targets.csv"), "-o", line}, 1, "(1,2) is a blocked"},
      {{"route", raster, "--from", "9,0", "--to", "4,3", "-o", line}, 1, "(9,0) lies outside the rectangle"},
      {{"route", raster, "--from", "0,0", "--to", dir.file("none.csv"), "-o", line},
       1,
       "none.csv\": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const auto run = runQuorvane(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(run.err.starts_with("quorvane: error: ")) << run.err;
    // A usage error is followed by the usage text, any other stands alone.
    const std::string rest = run.err.substr(run.err.find('\n') + 1);
    EXPECT_TRUE(c.status == 2 ? rest.starts_with("Usage: quorvane") : rest.empty()) << run.err;
    EXPECT_NE(run.err.substr(0, run.err.find('\n')).find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(line));
  }
}

// route --between -o: one layer of every ordered pair's route, in the text
// rows' order, each with its ends' map positions, the text's cost to the
// last bit, its length and, from a list that names its points, their names;
// a list without names gives no name fields. A points file's ends are its
// cell indices.
TEST_F(RouteCommand, WritesTheRoutesBetweenPointsAsOneLayer) {
  testing::writeFile(dir.file("named.csv"), "x,y,name\n0,0,face\n4,3,shaft\n2,2,refuge\n");
  testing::writeFile(dir.file("plain.csv"), "x,y\n0,0\n4,3\n2,2\n");
  const std::vector<Point> cells = {{0, 0}, {4, 3}, {2, 2}};
  const auto text = runQuorvane({"route", raster, "--between", dir.file("plain.csv"), "--precision", "full"});
  ASSERT_EQ(text.status, 0) << text.err;
  // Each row's pair and cost, "i,j,cost".
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<double> costs;
  std::istringstream rows(text.out);
  std::string row;
  std::getline(rows, row);
  ASSERT_EQ(row, "from,to,cost");
  while (std::getline(rows, row)) {
    const std::size_t first = row.find(',');
    const std::size_t second = row.find(',', first + 1);
    pairs.emplace_back(std::stoul(row.substr(0, first)), std::stoul(row.substr(first + 1, second - first - 1)));
    costs.push_back(std::stod(row.substr(second + 1)));
  }
  ASSERT_GE(pairs.size(), 2u) << text.out;
  const auto centre = [](Point cell) { return MapXY{500012.5 + 25 * cell.x, 7000100 - 25 * (3 - cell.y) - 12.5}; };
  for (const char* list : {"named.csv", "plain.csv"}) {
    for (const char* name : {"between.gpkg", "between.geojson"}) {
      SCOPED_TRACE(std::string(list) + " " + name);
      const auto run = runQuorvane({"route", raster, "--between", dir.file(list), "-o", dir.file(name)});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, std::to_string(pairs.size()) + " routes written to " + dir.file(name) + "\n");
      const testing::RouteLayerFile file = testing::readRouteLayer(dir.file(name));
      EXPECT_TRUE(testing::sameCoordinateSystem(file.wkt, testing::wktAsWritten(name, wkt)));
      ASSERT_EQ(file.features.size(), pairs.size());
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        SCOPED_TRACE(k);
        const testing::RouteFeature& feature = file.features[k];
        const Point from = cells[pairs[k].first];
        const Point to = cells[pairs[k].second];
        EXPECT_EQ(feature.geometryType, "LINESTRING");
        EXPECT_EQ(feature.values.at("from_x"), centre(from).x);
        EXPECT_EQ(feature.values.at("from_y"), centre(from).y);
        EXPECT_EQ(feature.values.at("to_x"), centre(to).x);
        EXPECT_EQ(feature.values.at("to_y"), centre(to).y);
        EXPECT_EQ(feature.values.at("cost"), costs[k]);
        EXPECT_EQ(feature.values.at("cells"), static_cast<double>(feature.vertices.size()));
        const std::vector<MapXY> ends = testing::verticesAsWritten(name, {centre(from), centre(to)}, 32633);
        EXPECT_TRUE(testing::sameVertices({feature.vertices.front(), feature.vertices.back()}, ends));
        if (std::string(list) == "named.csv") {
          const char* names[] = {"face", "shaft", "refuge"};
          EXPECT_EQ(feature.texts.at("from_name"), names[pairs[k].first]);
          EXPECT_EQ(feature.texts.at("to_name"), names[pairs[k].second]);
        } else {
          EXPECT_EQ(feature.values.count("from_name"), 0u);
        }
      }
    }
  }
  // A points file: the ends as cell indices, integers.
  const std::string points = dir.file("mine.csv");
  testing::writeFile(points, testing::pointsFileOf(testing::smallMine()));
  ASSERT_EQ(runQuorvane({"route", points, "--between", dir.file("plain.csv"), "-o", dir.file("cells.gpkg")}).status, 0);
  const testing::RouteLayerFile file = testing::readRouteLayer(dir.file("cells.gpkg"));
  ASSERT_EQ(file.features.size(), pairs.size());
  EXPECT_EQ(file.features[0].types.at("from_x"), OFTInteger);
  EXPECT_EQ(file.features[0].values.at("to_x"), cells[pairs[0].second].x);
  EXPECT_EQ(file.features[0].values.at("to_y"), cells[pairs[0].second].y);
  EXPECT_EQ(file.features[0].values.at("cost"), costs[0]);
}

// No pair with a route: nothing written, one line.
TEST_F(RouteCommand, RoutesBetweenPointsNoneReachesWriteNothing) {
  testing::writeFile(dir.file("apart.csv"), "x,y,t\n0,0,0\n1,0,0\n3,0,0\n4,0,0\n");
  testing::writeFile(dir.file("ends.csv"), "x,y\n0,0\n4,0\n");
  const std::string line = dir.file("between.gpkg");
  const auto run = runQuorvane({"route", dir.file("apart.csv"), "--between", dir.file("ends.csv"), "-o", line});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quorvane: error: no point of " + dir.file("ends.csv") + " can be reached from another in \"" +
                         dir.file("apart.csv") + "\"; nothing written\n");
  EXPECT_FALSE(std::filesystem::exists(line));
}

}  // namespace
}  // namespace quorvane
