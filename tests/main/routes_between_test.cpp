// `quorvane route POINTS --between LIST` as text: every ordered pair's cost
// is the cost `route POINTS A B` prints for it, to the last digit, under
// every pricing option; the pairs in the list's order, i-major; a pair with
// no route left out and counted in one note; the points by name where the
// list names them; and the requests it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "support/random_points.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::runQuorvane;

// The rows of a --between text output after its header, as "from,to,cost".
std::vector<std::string> rowsOf(const std::string& out) {
  std::vector<std::string> rows;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "from,to,cost");
  while (std::getline(lines, line)) rows.push_back(line);
  return rows;
}

// The cost `route GRID A B` prints, or "" when it finds no route.
std::string routeCost(const std::vector<std::string>& route) {
  const auto run = runQuorvane(route);
  EXPECT_EQ(run.status, 0) << run.err;
  if (run.out.starts_with("No route")) return "";
  const std::string first = run.out.substr(0, run.out.find('\n'));
  return first.substr(first.rfind(": ") + 2);
}

// For each case, every ordered pair's row holds the route command's cost
// for that pair, in i-major order, and the pairs with no route are counted.
void expectEveryPairsRouteCost(const std::string& grid, const std::vector<std::string>& points,
                               const std::vector<std::string>& options, const testing::TempDir& dir) {
  std::string list = "x,y\n";
  for (const std::string& p : points) list += p + "\n";
  testing::writeFile(dir.file("points.csv"), list);
  std::vector<std::string> between = {"route", grid, "--between", dir.file("points.csv"), "--precision", "full"};
  between.insert(between.end(), options.begin(), options.end());
  const auto run = runQuorvane(between);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> expected;
  std::size_t unreached = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = 0; j < points.size(); ++j) {
      if (i == j) continue;
      std::vector<std::string> one = {"route", grid, points[i], points[j], "--precision", "full"};
      one.insert(one.end(), options.begin(), options.end());
      const std::string cost = routeCost(one);
      if (cost.empty()) {
        ++unreached;
      } else {
        expected.push_back(std::to_string(i) + "," + std::to_string(j) + "," + cost);
      }
    }
  }
  EXPECT_EQ(rowsOf(run.out), expected);
  const std::size_t pairs = points.size() * (points.size() - 1);
  // Notes on flows come first; the pairs' note is the last line.
  std::string pairsNote;
  std::istringstream notes(run.err);
  for (std::string line; std::getline(notes, line);) {
    if (line.find("pairs") != std::string::npos) pairsNote += line + "\n";
  }
  EXPECT_EQ(pairsNote, unreached == 0
                           ? ""
                           : "quorvane: note: " + std::to_string(unreached) + " of " + std::to_string(pairs) +
                                 " ordered pairs have no route (the second point cannot be reached from "
                                 "the first); they are left out\n");
}

TEST(RoutesBetweenText, EveryPairCostsWhatItsOwnRouteCosts) {
  const testing::TempDir dir;
  // A drift flowing east along y = 0 and back west along y = 2, joined by a
  // cross-cut flowing north at x = 3: one way round is cheap, the other dear.
  const std::string loop = "x,y,t\n0,0,0\n1,0,0\n2,0,0\n3,0,90\n3,1,90\n3,2,180\n2,2,180\n1,2,180\n0,2,-90\n0,1,-90\n";
  // Two drifts that no step joins.
  const std::string apart = "x,y,t\n0,0,0\n1,0,0\n3,0,0\n4,0,45\n4,1,90\n";
  // The loop on a lattice of 2.
  const std::string placed =
      "x,y,t\n0,0,0\n2,0,0\n4,0,0\n6,0,90\n6,2,90\n6,4,180\n4,4,180\n2,4,180\n0,4,-90\n0,2,-90\n";
  // The loop in compass bearings.
  const std::string bearings =
      "x,y,t\n0,0,90\n1,0,90\n2,0,90\n3,0,0\n3,1,0\n3,2,270\n2,2,270\n1,2,270\n0,2,180\n0,1,180\n";
  testing::writeFile(dir.file("loop.csv"), loop);
  testing::writeFile(dir.file("apart.csv"), apart);
  testing::writeFile(dir.file("placed.csv"), placed);
  testing::writeFile(dir.file("bearings.csv"), bearings);
  testing::writeFile(dir.file("friction.csv"), "x,y,f\n3,1,4.5\n1,2,0.25\n");
  struct Case {
    std::string grid;
    std::vector<std::string> points;
    std::vector<std::string> options;
  };
  const std::vector<std::string> loopPoints = {"0,0", "3,2", "1,2", "3,0"};
  const Case cases[] = {
      {"loop.csv", loopPoints, {}},
      {"loop.csv", loopPoints, {"--prices", "1,3,50"}},
      {"loop.csv", loopPoints, {"--no-corner-cutting"}},
      {"loop.csv", loopPoints, {"--friction", dir.file("friction.csv")}},
      {"loop.csv", {"0,0", "0,0", "2,0"}, {}},  // a point listed twice
      {"bearings.csv", loopPoints, {"--angles", "azimuth"}},
      {"placed.csv", {"0,0", "6,4", "2,4", "6,0"}, {"--cell-size", "2"}},
      {"apart.csv", {"0,0", "4,1", "1,0", "3,0"}, {}},
  };
  for (const Case& c : cases) {
    std::string trace = c.grid;
    for (const std::string& option : c.options) trace += " " + option;
    SCOPED_TRACE(trace);
    expectEveryPairsRouteCost(dir.file(c.grid), c.points, c.options, dir);
  }
}

// Seeded random grids, a few open cells of each, under the default prices.
TEST(RoutesBetweenText, EveryPairOnRandomGridsCostsWhatItsOwnRouteCosts) {
  const testing::TempDir dir;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const std::string grid = dir.file("grid.csv");
    testing::writeFile(grid, testing::randomPointsText(seed, testing::variedOptions(seed)));
    const DenseGrid dense(readPointsFile(grid));
    std::vector<std::string> inside;
    for (const Point p : dense.openPoints()) {
      if (dense.inside(p)) inside.push_back(std::to_string(p.x) + "," + std::to_string(p.y));
    }
    if (inside.size() < 2) continue;
    std::mt19937 random(seed);
    std::vector<std::string> points;
    for (int k = 0; k < 3; ++k) points.push_back(inside[random() % inside.size()]);
    expectEveryPairsRouteCost(grid, points, {}, dir);
  }
}

TEST(RoutesBetweenText, NamedPointsAreRowedByTheirNames) {
  const testing::TempDir dir;
  testing::writeFile(dir.file("loop.csv"), "x,y,t\n0,0,0\n1,0,0\n2,0,0\n2,1,180\n1,1,180\n0,1,180\n");
  testing::writeFile(dir.file("named.csv"), "x,y,name\n0,0,face\n2,0,\"refuge, east\"\n");
  const auto run = runQuorvane({"route", dir.file("loop.csv"), "--between", dir.file("named.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "from,to,cost\nface,\"refuge, east\",2\n\"refuge, east\",face,5.24264\n");
  // One point unnamed: every point by its index.
  testing::writeFile(dir.file("half.csv"), "x,y,name\n0,0,face\n2,0,\n");
  const auto half = runQuorvane({"route", dir.file("loop.csv"), "--between", dir.file("half.csv")});
  ASSERT_EQ(half.status, 0) << half.err;
  EXPECT_EQ(half.out, "from,to,cost\n0,1,2\n1,0,5.24264\n");
}

TEST(RoutesBetweenText, RefusesABadRequestWithOneLine) {
  const testing::TempDir dir;
  const std::string grid = dir.file("grid.csv");
  testing::writeFile(grid, "x,y,t\n0,0,0\n1,0,0\n3,0,0\n3,1,0\n");
  testing::writeFile(dir.file("one.csv"), "x,y\n1,0\n");
  testing::writeFile(dir.file("closed.csv"), "x,y\n0,0\n2,0\n");
  testing::writeFile(dir.file("outside.csv"), "x,y\n0,0\n0,5\n");
  testing::writeFile(dir.file("apart.csv"), "x,y\n0,0\n3,0\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"route", grid, "--between", dir.file("one.csv")}, 1, "--between needs at least two points"},
      {{"route", grid, "--between", "1,0"}, 1, "--between needs at least two points"},
      {{"route", grid, "--between", dir.file("closed.csv")}, 1, "closed.csv:3: (2,0) is a blocked cell"},
      {{"route", grid, "--between", dir.file("outside.csv")}, 1, "outside.csv:3: point (0,5) lies outside"},
      {{"route", grid, "--between", dir.file("none.csv")}, 1, "none.csv\": No such file or directory"},
      {{"route", grid, "--between", dir.file("apart.csv")}, 1, "can be reached from another"},
      {{"route", grid, "0,0", "1,0", "--between", dir.file("apart.csv")}, 2, "not FROM TO, --from or --to"},
      {{"route", grid, "--from", "0,0", "--to", "1,0", "--between", dir.file("apart.csv")},
       2,
       "not FROM TO, --from or --to"},
      {{"route", grid, "--to", "1,0", "--between", dir.file("apart.csv")}, 2, "not FROM TO, --from or --to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const auto run = runQuorvane(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("quorvane: error: ")) << run.err;
    const std::string first = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(first.find(c.says), std::string::npos) << run.err;
    const std::string rest = run.err.substr(run.err.find('\n') + 1);
    EXPECT_TRUE(c.status == 2 ? rest.starts_with("Usage: quorvane") : rest.empty()) << run.err;
  }
}

}  // namespace
}  // namespace quorvane
