// A*: the small worked grids, unreachable targets, and a property test against Bellman-Ford.
#include "search/astar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/grid.hpp"
#include "search/step_price.hpp"
#include "support/random_points.hpp"

namespace quorvane {
namespace {

struct Loaded {
  Grid grid;
  std::int32_t maxX;
  std::int32_t maxY;
};

Loaded load(const std::string& text) {
  const PointsFile points = parsePointsText(text, "test.csv");
  return Loaded{buildCellMap<PointHash>(DenseGrid(points)), points.maxX, points.maxY};
}

SearchResult search(const Loaded& l, Point source, Point target) {
  return aStar(source, target, l.maxX, l.maxY, l.grid, costFunction);
}

TEST(AStar, FollowsTheFlowAndPaysDearlyAgainstIt) {
  const Loaded line = load("h\n0,0,0\n1,0,0\n2,0,0\n");
  const SearchResult with = search(line, {0, 0}, {2, 0});
  EXPECT_EQ(with.cost, 2.0);
  EXPECT_EQ(with.path, (std::vector<Point>{{0, 0}, {1, 0}, {2, 0}}));
  const SearchResult against = search(line, {2, 0}, {0, 0});
  EXPECT_EQ(against.cost, 2 * 1599.9999999999998);
  EXPECT_EQ(against.path, (std::vector<Point>{{2, 0}, {1, 0}, {0, 0}}));
}

TEST(AStar, TakesTheDiagonalWhenItIsCheaper) {
  const Loaded square = load("h\n0,0,45\n1,0,45\n0,1,45\n1,1,45\n");
  const SearchResult r = search(square, {0, 0}, {1, 1});
  EXPECT_EQ(r.cost, 1.4142135623730951);
  EXPECT_EQ(r.path, (std::vector<Point>{{0, 0}, {1, 1}}));
}

TEST(AStar, WorkedExampleGoesRoundRatherThanAcross) {
  const Loaded example = load("h\n0,0,45\n1,0,90\n0,1,0\n1,1,180\n");
  const SearchResult r = search(example, {1, 1}, {1, 0});
  EXPECT_EQ(r.cost, 2.414213562373095);
  // Two routes tie at 1 + sqrt(2); the heap's tie order picks the one by (0,1).
  EXPECT_EQ(r.path, (std::vector<Point>{{1, 1}, {0, 1}, {1, 0}}));
}

TEST(AStar, UnreachableTargets) {
  // (2,0) is open but walled off by the blocked column x = 1.
  const Loaded walled = load("h\n0,0,0\n0,1,0\n2,0,0\n2,1,0\n1,0,1\n");
  for (const Point target : {Point{2, 0}, Point{1, 0}, Point{1, 1}, Point{5, 5}, Point{-1, 0}}) {
    const SearchResult r = search(walled, {0, 0}, target);
    EXPECT_EQ(r.cost, -1.0) << target.x << "," << target.y;
    EXPECT_TRUE(r.path.empty());
  }
}

TEST(AStar, SourceEqualToTarget) {
  const Loaded l = load("h\n0,0,0\n3,4,90\n");
  const SearchResult r = search(l, {3, 4}, {3, 4});
  EXPECT_EQ(r.cost, 0.0);
  EXPECT_EQ(r.path, (std::vector<Point>{{3, 4}}));
  // Even for a point the grid does not hold: the target test comes first.
  EXPECT_EQ(search(l, {-9, -9}, {-9, -9}).cost, 0.0);
}

TEST(AStar, SourceOutsideTheRectangleCanStepIn) {
  const Loaded l = load("h\n-1,0,0\n0,0,0\n1,0,0\n1,1,90\n");
  const SearchResult in = search(l, {-1, 0}, {1, 1});
  EXPECT_EQ(in.cost, 1.0 + 1.4142135623730951);
  EXPECT_EQ(in.path.front(), (Point{-1, 0}));
  EXPECT_EQ(search(l, {0, 0}, {-1, 0}).cost, -1.0);
}

TEST(AStar, SourceMissingFromTheGridIsAPreconditionFailure) {
  const Loaded l = load("h\n0,0,0\n");
  EXPECT_THROW(search(l, {-5, -5}, {0, 0}), std::logic_error);
}

TEST(OpenSet, TiesComeOutInTheHeapsFixedOrder) {
  // Four entries of equal f: removal moves the right child up on a tie, so
  // they leave as A, C, B, D (not in insertion order).
  OpenSet open;
  for (int i = 0; i < 4; ++i) open.push(Node{Point{i, 0}, 1.0, 1.0, nullptr});
  std::vector<int> order;
  while (!open.empty()) {
    order.push_back(open.top().point.x);
    open.pop();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 2, 1, 3}));
}

TEST(OpenSet, LeastFComesFirst) {
  OpenSet open;
  const double fs[] = {5.0, 3.0, 9.0, 1.0, 4.0, 1.5, 8.0};
  for (int i = 0; i < 7; ++i) open.push(Node{Point{i, 0}, fs[i], 0.0, nullptr});
  std::vector<double> popped;
  while (!open.empty()) {
    popped.push_back(open.top().g);
    open.pop();
  }
  EXPECT_EQ(popped, (std::vector<double>{1.0, 1.5, 3.0, 4.0, 5.0, 8.0, 9.0}));
}

// Least cost from `source` to every position by Bellman-Ford over the same
// moves: no heap, no heuristic, just relaxation until nothing changes.
std::unordered_map<Point, double, PointHash> bellmanFord(const Loaded& l, Point source) {
  std::unordered_map<Point, double, PointHash> cost{{source, 0.0}};
  for (bool changed = true; changed;) {
    changed = false;
    const auto snapshot = cost;
    for (const auto& [from, c] : snapshot) {
      for (const Point d : kNeighbourOffsets) {
        const Point to{from.x + d.x, from.y + d.y};
        if (to.x < 0 || to.y < 0 || to.x > l.maxX || to.y > l.maxY) continue;
        if (l.grid.at(to) == kBlockedCell) continue;
        const double through = c + costFunction(from, to, l.grid.at(from));
        const auto known = cost.find(to);
        if (known == cost.end() || through < known->second) {
          cost[to] = through;
          changed = true;
        }
      }
    }
  }
  return cost;
}

TEST(AStar, MatchesBellmanFordOnRandomGrids) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    testing::RandomPointsOptions options;
    options.width = 3 + static_cast<int>(seed % 5);
    options.height = 2 + static_cast<int>(seed % 4);
    options.blockedShare = 0.1 * static_cast<double>(seed % 5);
    const std::string text = testing::randomPointsText(seed, options);
    const PointsFile points = parsePointsText(text, "random.csv");
    const Loaded l{buildCellMap<PointHash>(DenseGrid(points)), points.maxX, points.maxY};
    const DenseGrid dense(points);
    const std::vector<Point>& open = dense.openPoints();
    for (const Point source : open) {
      const auto least = bellmanFord(l, source);
      for (const Point target : open) {
        const SearchResult r = search(l, source, target);
        const auto expected = least.find(target);
        if (expected == least.end()) {
          EXPECT_EQ(r.cost, -1.0) << "seed " << seed;
          continue;
        }
        // Equal up to the last bits of a sum: two routes equal in real
        // arithmetic can round differently in double.
        EXPECT_NEAR(r.cost, expected->second, expected->second * 1e-13) << "seed " << seed;
        ASSERT_FALSE(r.path.empty());
        EXPECT_EQ(r.path.front(), source);
        EXPECT_EQ(r.path.back(), target);
        double along = 0.0;
        for (std::size_t i = 1; i < r.path.size(); ++i) {
          const Point a = r.path[i - 1];
          const Point b = r.path[i];
          ASSERT_LE(std::abs(b.x - a.x), 1);
          ASSERT_LE(std::abs(b.y - a.y), 1);
          ASSERT_NE(l.grid.at(b), kBlockedCell);
          along += costFunction(a, b, l.grid.at(a));
        }
        EXPECT_EQ(along, r.cost) << "seed " << seed << ": the path's steps add up to its cost";
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
