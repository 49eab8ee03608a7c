// Slopes: an elevation read from a file as a run reads it, every step's
// price times its grade's factor (Tobler's or a table's), against a plain
// Dijkstra over the explicit eight-neighbour graph whose step costs depend
// on the direction travelled; and the refusals of bad elevation files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "grid/dense_grid.hpp"
#include "run/grid_input.hpp"
#include "search/cost_engine.hpp"
#include "search/cost_surface.hpp"
#include "search/route_search.hpp"
#include "support/eight_neighbours.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A small grid with an elevation: NaN elevation is rock, as is a rock flow.
struct Hills {
  int width = 0;
  int height = 0;
  std::vector<int> flow;
  std::vector<bool> rock;
  std::vector<double> z;
  std::vector<double> friction;  // empty for none
  double cellSize = 1;
  std::vector<std::pair<double, double>> table;  // empty for Tobler's
  StepPrices prices = StepPrices::fromAxis(1, 2, 3);

  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y * width + x); }
  bool open(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && !rock[at(x, y)] && !std::isnan(z[at(x, y)]);
  }

  double factor(double grade) const {
    if (table.empty()) return std::exp(3.5 * std::fabs(grade + 0.05)) / std::exp(3.5 * 0.05);
    if (grade <= table.front().first) return table.front().second;
    for (std::size_t i = 1; i < table.size(); ++i) {
      const auto [g1, f1] = table[i];
      const auto [g0, f0] = table[i - 1];
      if (grade < g1) return f0 + (f1 - f0) * (grade - g0) / (g1 - g0);
    }
    return table.back().second;
  }

  // The price of the step from (x, y) by (dx, dy), as travelled.
  double price(int x, int y, int dx, int dy) const {
    const bool diagonal = dx != 0 && dy != 0;
    double p = prices.of(testing::plainStepClass(flow[at(x, y)], dx, dy), diagonal);
    if (!friction.empty()) p *= (friction[at(x, y)] + friction[at(x + dx, y + dy)]) / 2;
    const double length = cellSize * (diagonal ? std::sqrt(2.0) : 1.0);
    return p * factor((z[at(x + dx, y + dy)] - z[at(x, y)]) / length);
  }

  // Least costs from `end` to every cell, or (`toward`) from every cell to
  // `end`, each step priced as travelled.
  std::vector<double> leastCosts(Point end, bool toward) const {
    std::vector<double> cost(z.size(), kInf);
    using Label = std::pair<double, std::size_t>;
    std::priority_queue<Label, std::vector<Label>, std::greater<>> queue;
    cost[at(end.x, end.y)] = 0;
    queue.emplace(0.0, at(end.x, end.y));
    while (!queue.empty()) {
      const auto [c, index] = queue.top();
      queue.pop();
      if (c > cost[index]) continue;
      const int x = static_cast<int>(index) % width;
      const int y = static_cast<int>(index) / width;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          if ((dx == 0 && dy == 0) || !open(x + dx, y + dy)) continue;
          // Toward: the move from the neighbour into this cell.
          const double step = toward ? price(x + dx, y + dy, -dx, -dy) : price(x, y, dx, dy);
          const std::size_t next = at(x + dx, y + dy);
          if (c + step < cost[next]) {
            cost[next] = c + step;
            queue.emplace(cost[next], next);
          }
        }
      }
    }
    return cost;
  }

  static Hills random(std::mt19937& random, bool withFriction) {
    Hills hills;
    hills.width = 4 + static_cast<int>(random() % 6);
    hills.height = 3 + static_cast<int>(random() % 6);
    hills.cellSize = random() % 2 == 0 ? 1.0 : 2.0;
    for (int i = 0; i < hills.width * hills.height; ++i) {
      hills.flow.push_back(45 * static_cast<int>(random() % 8) - 135);
      hills.rock.push_back(random() % 9 == 0);
      // Steep enough that some climbs cost far more than the flow's prices.
      hills.z.push_back(random() % 11 == 0 ? std::nan("") : static_cast<double>(random() % 400) / 100.0 - 1.0);
      if (withFriction) hills.friction.push_back(0.5 + static_cast<double>(random() % 8) / 4.0);
    }
    return hills;
  }

  std::vector<Point> openCells() const {
    std::vector<Point> cells;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (open(x, y)) cells.push_back(Point{x, y});
      }
    }
    return cells;
  }
};

// Writes `hills`' files and reads them as a run does (the elevation's and
// the friction's x and y are cell indices). Every cell is listed,
// rock flows as 1, so the elevation alone makes its NaN cells rock.
DenseGrid readHills(const Hills& hills, const testing::TempDir& dir) {
  std::string points = "x,y,t\n";
  std::string elevation = "x,y,z\n";
  std::string friction = "x,y,f\n";
  for (int y = 0; y < hills.height; ++y) {
    for (int x = 0; x < hills.width; ++x) {
      const std::string at = std::to_string(x) + "," + std::to_string(y) + ",";
      // The points file's x and y are map positions under a cell size.
      const auto size = static_cast<int>(hills.cellSize);
      points += std::to_string(x * size) + "," + std::to_string(y * size) + "," +
                (hills.rock[hills.at(x, y)] ? "1" : std::to_string(hills.flow[hills.at(x, y)])) + "\n";
      // A cell without elevation is left out (rock) or written nan.
      const double z = hills.z[hills.at(x, y)];
      if (!std::isnan(z) || (x + y) % 2 == 0) elevation += at + std::to_string(z) + "\n";
      if (!hills.friction.empty()) friction += at + std::to_string(hills.friction[hills.at(x, y)]) + "\n";
    }
  }
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name)) << text;
    return dir.file(name);
  };
  GridReading reading;
  reading.prices = hills.prices;
  reading.elevationPath = write("z.csv", elevation);
  if (hills.cellSize != 1) reading.cellSize = hills.cellSize;
  if (!hills.friction.empty()) reading.frictionPath = write("f.csv", friction);
  if (!hills.table.empty()) {
    std::string table = "grade,factor\n";
    for (const auto& [g, f] : hills.table) table += std::to_string(g) + "," + std::to_string(f) + "\n";
    reading.slopeFactorsPath = write("table.csv", table);
  }
  return DenseGrid(readGridInput(write("points.csv", points), nullptr, reading).points);
}

void expectNear(double got, double want, const std::string& where) {
  if (want == kInf) {
    EXPECT_EQ(got, kInf) << where;
  } else {
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, want)) << where;
  }
}

// Every engine over one grid against the relaxation.
void checkAgainstRelaxation(const Hills& hills, const std::string& trial) {
  const testing::TempDir dir;
  const DenseGrid grid = readHills(hills, dir);
  const std::vector<Point> cells = hills.openCells();
  ASSERT_EQ(grid.openPoints().size(), cells.size()) << trial;
  if (cells.empty()) return;
  // All-pairs rows, one sweep per source.
  const CostModel model(grid, Engine::kFast, CostQuestion::allPairs(grid), hills.prices);
  const auto block = makeBlockCosts(model);
  std::vector<double> row(cells.size());
  const std::atomic<bool> stop{false};
  for (std::size_t s = 0; s < cells.size(); ++s) {
    const Point source = grid.openPoints()[s];
    const std::vector<double> want = hills.leastCosts(source, false);
    ASSERT_TRUE(block->compute(s, row, stop, kInf));
    for (std::size_t t = 0; t < cells.size(); ++t) {
      const Point target = grid.openPoints()[t];
      expectNear(row[t], want[hills.at(target.x, target.y)], trial + " row " + std::to_string(s));
    }
  }
  // Surfaces from a source and toward a target, and a route between two cells.
  const Point end = cells[cells.size() / 2];
  for (const bool toward : {false, true}) {
    SurfaceParts parts;
    parts.direction = toward ? SweepDirection::kToTargets : SweepDirection::kFromSources;
    const CostSurface surface = computeCostSurface(grid, {&end, 1}, hills.prices, kInf, parts);
    const std::vector<double> want = hills.leastCosts(end, toward);
    for (std::size_t cell = 0; cell < want.size(); ++cell) {
      expectNear(surface.cost[cell], want[cell],
                 trial + (toward ? " toward" : " from") + " cell " + std::to_string(cell));
    }
  }
  const Point from = cells.front();
  const Point to = cells.back();
  const SearchResult route = findRoute(grid, from, to, hills.prices, RouteSweep{});
  const double want = hills.leastCosts(from, false)[hills.at(to.x, to.y)];
  if (want == kInf) {
    EXPECT_TRUE(route.path.empty()) << trial;
    return;
  }
  expectNear(route.cost, want, trial + " route");
  ASSERT_FALSE(route.path.empty()) << trial;
  double walked = 0;
  for (std::size_t i = 1; i < route.path.size(); ++i) {
    const Point a = route.path[i - 1];
    const Point b = route.path[i];
    walked += hills.price(a.x, a.y, b.x - a.x, b.y - a.y);
  }
  expectNear(walked, want, trial + " route walked");
}

TEST(Slopes, ToblerFactorsMatchARelaxationOverEveryEngine) {
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 30; ++trial) {
    checkAgainstRelaxation(Hills::random(random, trial % 3 == 2), "trial " + std::to_string(trial));
  }
}

TEST(Slopes, AMinesTableReplacesTobler) {
  std::mt19937 random(77);
  for (int trial = 0; trial < 15; ++trial) {
    Hills hills = Hills::random(random, trial % 2 == 1);
    // Downhill cheap to a point, then dear again; beyond the ends clamped.
    hills.table = {{-0.5, 3.0}, {-0.1, 0.25}, {0.0, 1.0}, {0.4, 9.0}};
    checkAgainstRelaxation(hills, "table trial " + std::to_string(trial));
  }
}

// Uphill and downhill differ: the cost one way is not the cost back.
TEST(Slopes, AClimbCostsMoreThanTheDescent) {
  Hills hills;
  hills.width = 2;
  hills.height = 1;
  hills.flow = {0, 180};  // each along the step out of it
  hills.rock = {false, false};
  hills.z = {0.0, 0.5};
  const testing::TempDir dir;
  const DenseGrid grid = readHills(hills, dir);
  const double up = findRoute(grid, Point{0, 0}, Point{1, 0}, hills.prices, RouteSweep{}).cost;
  const double down = findRoute(grid, Point{1, 0}, Point{0, 0}, hills.prices, RouteSweep{}).cost;
  EXPECT_DOUBLE_EQ(up, std::exp(3.5 * 0.55) / std::exp(3.5 * 0.05));
  EXPECT_DOUBLE_EQ(down, std::exp(3.5 * 0.45) / std::exp(3.5 * 0.05));
}

TEST(Slopes, BadFilesAreRefusedNamingTheLine) {
  const testing::TempDir dir;
  std::ofstream(dir.file("points.csv")) << "x,y,t\n0,0,0\n1,0,0\n";
  const auto refusal = [&](const std::string& elevation, const std::string& table) {
    std::ofstream(dir.file("z.csv")) << elevation;
    GridReading reading;
    reading.elevationPath = dir.file("z.csv");
    if (!table.empty()) {
      std::ofstream(dir.file("t.csv")) << table;
      reading.slopeFactorsPath = dir.file("t.csv");
    }
    try {
      readGridInput(dir.file("points.csv"), nullptr, reading);
    } catch (const InputError& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  const struct {
    std::string elevation;
    std::string table;
    std::string says;
  } cases[] = {
      {"x,y,z\n0,0,1\n1,0,high\n", "", "z.csv:3: z is not a number"},
      {"x,y,z\n0,0,1\n5,0,2\n", "", "z.csv:3: (5,0) lies outside the grid"},
      {"x,y,z\n0,0,inf\n1,0,2\n", "", "elevation inf is not finite"},
      {"x,y,z\n0,0,1\n1,0,2\n", "grade,factor\n-0.1,1\n0.2,-3\n", "t.csv:3: factor -3 is not positive and finite"},
      {"x,y,z\n0,0,1\n1,0,2\n", "grade,factor\n0.2,1\n0.1,2\n", "t.csv:3: grade 0.1 is not above"},
      {"x,y,z\n0,0,1\n1,0,2\n", "grade,factor\n", "no rows grade,factor"},
  };
  for (const auto& c : cases) {
    const std::string said = refusal(c.elevation, c.table);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
  // Slope factors without an elevation say what is missing.
  std::ofstream(dir.file("t.csv")) << "grade,factor\n0,1\n";
  GridReading reading;
  reading.slopeFactorsPath = dir.file("t.csv");
  EXPECT_THROW(readGridInput(dir.file("points.csv"), nullptr, reading), InputError);
}

}  // namespace
}  // namespace quorvane
