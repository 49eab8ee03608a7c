// `quorvane route POINTS --from SOURCES --to TARGETS` as text, on seeded random
// points files, against the all-pairs CSV of the same sources and targets:
// each source's cost the least over its targets (summed the other way round,
// so equal to 1e-12 and identical at the default six digits), the sources no
// target can be reached from named on standard error and left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "support/random_points.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::runQuorvane;

struct TextRoute {
  Point from;
  Point to;
  std::string cost;
  std::vector<Point> cells;
};

Point pointOf(const std::string& text) {
  const std::size_t comma = text.find(',');
  return {std::stoi(text.substr(0, comma)), std::stoi(text.substr(comma + 1))};
}

// "Least cost from (x,y) to (x,y): C", "Route of N points:", N lines "x,y".
std::vector<TextRoute> parseRoutes(const std::string& text) {
  std::vector<TextRoute> routes;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t to = line.find(" to (");
    const std::size_t colon = line.find("): ");
    if (!line.starts_with("Least cost from (") || to == std::string::npos || colon == std::string::npos) {
      ADD_FAILURE() << "not a route's first line: " << line;
      return routes;
    }
    TextRoute route{
        pointOf(line.substr(17, to - 18)), pointOf(line.substr(to + 5, colon - to - 5)), line.substr(colon + 3), {}};
    std::getline(lines, line);
    const std::size_t count = std::stoul(line.substr(9));
    EXPECT_EQ(line, "Route of " + std::to_string(count) + (count == 1 ? " point:" : " points:"));
    for (std::size_t k = 0; k < count && std::getline(lines, line); ++k) route.cells.push_back(pointOf(line));
    routes.push_back(std::move(route));
  }
  return routes;
}

// The all-pairs CSV's cost text of each (source, target) pair.
std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, std::string> pairCosts(const std::string& path) {
  std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, std::string> costs;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    costs[{{std::stoi(fields[0]), std::stoi(fields[1])}, {std::stoi(fields[2]), std::stoi(fields[3])}}] = fields[4];
  }
  return costs;
}

// "x,y", as a point is given on the command line.
std::string cellText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string cellList(const std::vector<Point>& cells) {
  std::string text = "x,y\n";
  for (const Point p : cells) text += std::to_string(p.x) + "," + std::to_string(p.y) + "\n";
  return text;
}

TEST(EscapeRoutesText, EachSourceCostsTheLeastOfItsAllPairsCosts) {
  const testing::TempDir dir;
  std::size_t checked = 0;
  std::size_t unreached = 0;
  for (std::uint32_t seed = 1; seed <= 80; ++seed) {
    SCOPED_TRACE(seed);
    const std::string grid = dir.file("grid.csv");
    testing::writeFile(grid, testing::randomPointsText(seed, testing::variedOptions(seed)));
    const DenseGrid dense(readPointsFile(grid));
    std::vector<Point> sources;
    for (const Point p : dense.openPoints()) {
      if (dense.inside(p)) sources.push_back(p);
    }
    if (sources.empty()) continue;
    std::mt19937 random(seed);
    std::vector<Point> targets;
    for (std::size_t k = 0; k < 1 + random() % 3; ++k) {
      const Point t = sources[random() % sources.size()];
      if (std::find(targets.begin(), targets.end(), t) == targets.end()) targets.push_back(t);
    }
    testing::writeFile(dir.file("sources.csv"), cellList(sources));
    testing::writeFile(dir.file("targets.csv"), cellList(targets));
    std::map<std::string, std::vector<TextRoute>> routes;
    std::map<std::string, std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, std::string>> matrix;
    std::string notes;
    for (const std::string digits : {"6", "full"}) {
      const auto all = runQuorvane({grid, "--sources", dir.file("sources.csv"), "--targets", dir.file("targets.csv"),
                                    "--precision", digits, "-o", dir.file("all.csv"), "-q"});
      ASSERT_EQ(all.status, 0) << all.err;
      matrix[digits] = pairCosts(dir.file("all.csv"));
      const auto run = runQuorvane(
          {"route", grid, "--from", dir.file("sources.csv"), "--to", dir.file("targets.csv"), "--precision", digits});
      // Every target is a source too, so some source always has a route.
      ASSERT_EQ(run.status, 0) << run.err;
      routes[digits] = parseRoutes(run.out);
      notes = run.err;
    }
    // Each source, in order: its least cost over the targets, or none.
    std::size_t next = 0;
    std::size_t noted = 0;
    for (std::size_t k = 0; k < sources.size(); ++k) {
      const Point s = sources[k];
      double least = -1;
      for (const Point t : targets) {
        const double c = std::stod(matrix["full"][{{s.x, s.y}, {t.x, t.y}}]);
        if (c >= 0 && (least < 0 || c < least)) least = c;
      }
      if (least < 0) {
        ++unreached;
        ++noted;
        EXPECT_NE(notes.find("quorvane: note: no target can be reached from " + pointText(s) + " (" +
                             dir.file("sources.csv") + ":" + std::to_string(k + 2) + "); it has no route\n"),
                  std::string::npos)
            << pointText(s) << "\n"
            << notes;
        continue;
      }
      ++checked;
      ASSERT_LT(next, routes["full"].size());
      const TextRoute& full = routes["full"][next];
      const TextRoute& six = routes["6"][next];
      ++next;
      EXPECT_EQ(full.from, s);
      EXPECT_EQ(full.cells.front(), s);
      EXPECT_EQ(full.cells.back(), full.to);
      EXPECT_NE(std::find(targets.begin(), targets.end(), full.to), targets.end()) << pointText(full.to);
      EXPECT_EQ(six.cells, full.cells);
      const double cost = std::stod(full.cost);
      EXPECT_LE(std::abs(cost - least), 1e-12 * least) << pointText(s) << " " << full.cost;
      // The route's own target costs the least too, and at six digits its
      // row of the matrix reads as the route does.
      const std::string& pairText = matrix["6"][{{s.x, s.y}, {full.to.x, full.to.y}}];
      EXPECT_LE(std::abs(std::stod(matrix["full"][{{s.x, s.y}, {full.to.x, full.to.y}}]) - least), 1e-12 * least);
      EXPECT_EQ(six.cost, pairText) << pointText(s);
    }
    EXPECT_EQ(next, routes["full"].size());
    // No other source is named (the grid's own note on its angles aside).
    std::size_t named = 0;
    for (std::size_t at = notes.find("no target can be reached"); at != std::string::npos;
         at = notes.find("no target can be reached", at + 1)) {
      ++named;
    }
    EXPECT_EQ(named, noted) << notes;
  }
  EXPECT_GT(checked, 900u);
  EXPECT_GT(unreached, 30u);
}

// The options that say how the grid is read and priced act as for one route:
// with each, every source's escape route to a single target costs, at the
// default digits, what the one-pair route between them costs, and a source
// the one-pair route cannot reach from is named and left out.
TEST(EscapeRoutesText, GridOptionsActAsForOneRoute) {
  const testing::TempDir dir;
  const std::string friction = dir.file("friction.csv");
  const std::vector<std::vector<std::string>> rows = {
      {},
      {"--prices", "2,5,40"},
      {"--no-corner-cutting"},
      {"--angles", "math"},
      {"--prices", "1,1,1", "--friction", friction},
  };
  std::size_t compared = 0;
  for (const std::vector<std::string>& options : rows) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      std::string label = "seed " + std::to_string(seed);
      for (const std::string& o : options) label += " " + o;
      SCOPED_TRACE(label);
      testing::RandomPointsOptions shape = testing::variedOptions(seed + 30);
      shape.outsidePoints = false;
      const std::string grid = dir.file("grid.csv");
      testing::writeFile(grid, testing::randomPointsText(seed, shape));
      std::string frictionText = "x,y,f\n";
      for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x) {
          frictionText +=
              std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(1 + (x * 7 + y * 3) % 5 / 8.0) + "\n";
        }
      }
      testing::writeFile(friction, frictionText);
      const DenseGrid dense(readPointsFile(grid));
      std::vector<Point> sources;
      for (const Point p : dense.openPoints()) {
        if (dense.inside(p) && sources.size() < 6) sources.push_back(p);
      }
      const Point target = dense.openPoints().back();
      testing::writeFile(dir.file("sources.csv"), cellList(sources));
      std::vector<std::string> escape = {"route", grid, "--from", dir.file("sources.csv"), "--to", cellText(target)};
      escape.insert(escape.end(), options.begin(), options.end());
      const auto run = runQuorvane(escape);
      const std::vector<TextRoute> routes = parseRoutes(run.out);
      std::size_t next = 0;
      for (const Point s : sources) {
        std::vector<std::string> pair = {"route", grid, cellText(s), cellText(target)};
        pair.insert(pair.end(), options.begin(), options.end());
        const auto one = runQuorvane(pair);
        ASSERT_EQ(one.status, 0) << one.err;
        if (one.out.starts_with("No route")) {
          EXPECT_NE(run.err.find("no target can be reached from " + pointText(s)), std::string::npos) << run.err;
          continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_LT(next, routes.size());
        const TextRoute& route = routes[next++];
        EXPECT_EQ(route.from, s);
        EXPECT_EQ(route.to, target);
        EXPECT_EQ("Least cost from " + pointText(s) + " to " + pointText(target) + ": " + route.cost,
                  one.out.substr(0, one.out.find('\n')));
        ++compared;
      }
      EXPECT_EQ(next, routes.size());
    }
  }
  EXPECT_GT(compared, 100u);
}

}  // namespace
}  // namespace quorvane
