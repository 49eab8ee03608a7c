// findRoute against the reference A* on seeded grids (the same cost to the
// bit, a path of real moves that adds up to it), the tie rule against the cost
// surface's backlinks, and the edge cases: unreachable, source == target.
#include "search/route_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "grid/grid.hpp"
#include "search/cost_surface.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_graph.hpp"
#include "search/step_price.hpp"
#include "support/print_point.hpp"
#include "support/random_points.hpp"
#include "support/step_prices.hpp"

namespace quorvane {
namespace {

DenseGrid gridOf(const std::string& text) { return DenseGrid(parsePointsText(text, "r.csv")); }

std::int32_t flowOfOpen(const DenseGrid& grid, Point p) {
  for (std::size_t i = 0; i < grid.openPoints().size(); ++i) {
    if (grid.openPoints()[i] == p) return grid.openAngles()[i];
  }
  ADD_FAILURE() << "not an open point: " << pointText(p);
  return 0;
}

// The route starts at `from`, ends at `to`, makes one of the eight moves per
// step onto an open cell of the rectangle, and its prices added up in path
// order from the source give its cost to the last bit.
void expectRealRoute(const DenseGrid& grid, const StepPrices& prices, Point from, Point to, const SearchResult& route) {
  ASSERT_FALSE(route.path.empty());
  EXPECT_EQ(route.path.front(), from);
  EXPECT_EQ(route.path.back(), to);
  const CostFunction price{prices};
  double sum = 0.0;
  for (std::size_t k = 1; k < route.path.size(); ++k) {
    const Point a = route.path[k - 1];
    const Point b = route.path[k];
    const Point move{b.x - a.x, b.y - a.y};
    ASSERT_NE(std::find(kNeighbourOffsets.begin(), kNeighbourOffsets.end(), move), kNeighbourOffsets.end())
        << "step " << k << " from " << pointText(a) << " to " << pointText(b);
    ASSERT_TRUE(grid.inside(b) && grid.values()[grid.indexOf(b)] != kBlockedCell) << "step " << k << " onto rock";
    sum += price(a, b, k == 1 ? flowOfOpen(grid, a) : grid.values()[grid.indexOf(a)]);
  }
  EXPECT_EQ(sum, route.cost);
}

// Ordered pairs of open points, the same point twice included, from every
// `sourceStride`-th source: the route is real, unreachable where A* finds
// nothing, and its cost is the least double sum, the cost surface's. That is
// A*'s cost to the bit, except where routes that tie in real arithmetic round
// apart and A* returns a larger sum, a few ulps above: those pairs are counted
// in `aStarAbove`.
void expectAgreesWithAStar(const DenseGrid& grid, const StepPrices& prices, const std::string& label,
                           std::size_t& aStarAbove, std::size_t sourceStride = 1) {
  const auto cellMap = buildCellMap<PointMixHash>(grid);
  for (std::size_t i = 0; i < grid.openPoints().size(); i += sourceStride) {
    const Point from = grid.openPoints()[i];
    std::vector<double> least;
    if (grid.inside(from)) {
      const Point sources[] = {from};
      least = computeCostSurface(grid, sources, prices).cost;
    }
    for (const Point to : grid.openPoints()) {
      SCOPED_TRACE(label + ": " + pointText(from) + " to " + pointText(to));
      const SearchResult reference = aStar(from, to, grid.maxX(), grid.maxY(), cellMap, CostFunction{prices});
      const SearchResult route = findRoute(grid, from, to, prices);
      if (route.cost != reference.cost) {
        ASSERT_TRUE(reference.cost > route.cost && reference.cost <= route.cost * (1 + 1e-12))
            << "A* " << reference.cost << ", the route " << route.cost;
        ++aStarAbove;
      }
      ASSERT_EQ(route.path.empty(), reference.path.empty());
      if (!route.path.empty()) expectRealRoute(grid, prices, from, to, route);
      if (!least.empty() && grid.inside(to) && to != from) {
        ASSERT_EQ(route.cost, least[grid.indexOf(to)] == FlowSweep::kUnreached ? -1.0 : least[grid.indexOf(to)]);
      }
      if (from == to) {
        EXPECT_EQ(route.path, std::vector<Point>{from});
      }
    }
  }
}

TEST(FindRoute, CostsWhatAStarFindsOnRandomGrids) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    const std::string label = "seed " + std::to_string(seed);
    std::size_t aStarAbove = 0;
    expectAgreesWithAStar(gridOf(testing::randomPointsText(seed, testing::variedOptions(seed))), StepPrices(), label,
                          aStarAbove);
    EXPECT_EQ(aStarAbove, 0u) << label;
  }
}

// Longer routes than the small grids give, with more of them tying: with one
// flow everywhere some tie in real arithmetic, and A* returns a sum a few ulps
// above the least (as engines_test allows), the route the least.
TEST(FindRoute, CostsTheLeastDoubleOnLargerGrids) {
  std::size_t aStarAbove = 0;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    testing::RandomPointsOptions options;
    options.width = 24;
    options.height = 18;
    options.blockedShare = 0.1 * static_cast<double>(seed - 1);
    options.oneFlowEverywhere = seed == 4;
    expectAgreesWithAStar(gridOf(testing::randomPointsText(seed, options)), StepPrices(),
                          "large seed " + std::to_string(seed), aStarAbove, 25);
  }
  EXPECT_GT(aStarAbove, 0u);
}

TEST(FindRoute, CostsWhatAStarFindsAtChosenPrices) {
  for (const StepPrices& prices : testing::chosenPrices()) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      const std::string label =
          "chosen prices, along " + std::to_string(prices.axis(StepClass::kAlong)) + ", seed " + std::to_string(seed);
      std::size_t aStarAbove = 0;
      expectAgreesWithAStar(gridOf(testing::randomPointsText(seed, testing::variedOptions(seed))), prices, label,
                            aStarAbove);
      EXPECT_EQ(aStarAbove, 0u) << label;
    }
  }
}

// The documented rule for routes that tie: walked back from the target, each
// step is the first in kNeighbourOffsets order whose cell before prices the
// cell exactly, which is what the cost surface's backlinks record.
TEST(FindRoute, TakesTheRouteTheSurfaceBacklinksTrace) {
  std::size_t routes = 0;
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    const DenseGrid grid = gridOf(testing::randomPointsText(seed, testing::variedOptions(seed)));
    const StepPrices prices = seed % 3 == 0 ? StepPrices::fromAxis(1, 1, 1) : StepPrices();
    const StepGraph graph(grid, prices);
    for (const Point from : grid.openPoints()) {
      if (!grid.inside(from)) continue;  // a surface's sources lie inside
      const Point sources[] = {from};
      const CostSurface surface = computeCostSurface(grid, sources, prices);
      for (const Point to : grid.openPoints()) {
        if (!grid.inside(to) || to == from || surface.backlink[grid.indexOf(to)] == kNoBacklink) continue;
        std::vector<Point> traced{to};
        while (traced.back() != from) {
          const Point offset = kNeighbourOffsets[surface.backlink[grid.indexOf(traced.back())]];
          traced.push_back(Point{traced.back().x - offset.x, traced.back().y - offset.y});
        }
        std::reverse(traced.begin(), traced.end());
        const SearchResult route = findRoute(grid, graph, from, flowOfOpen(grid, from), to);
        ASSERT_EQ(route.path, traced) << "seed " << seed << ": " << pointText(from) << " to " << pointText(to);
        ASSERT_EQ(route.cost, surface.cost[grid.indexOf(to)]);
        ++routes;
      }
    }
  }
  EXPECT_GT(routes, 5000u);
}

// Ties spelled out: the route taken, and another that costs the same double.
TEST(FindRoute, OfRoutesThatTieTakesTheFirstStepInWalkingBack) {
  struct Case {
    const char* name;
    const char* points;
    StepPrices prices;
    Point from;
    Point to;
    std::vector<Point> taken;
    std::vector<Point> tied;
  };
  const std::vector<Case> cases = {
      // With the flow along +x, one step east and one north-east cost the same
      // either way round; walking back, the step east (1,0) comes before (1,1).
      {"east then north-east",
       "x,y,t\n0,0,0\n1,0,0\n2,0,0\n0,1,0\n1,1,0\n2,1,0\n",
       StepPrices(),
       {0, 0},
       {2, 1},
       {{0, 0}, {1, 1}, {2, 1}},
       {{0, 0}, {1, 0}, {2, 1}}},
      {"east then south-east",
       "x,y,t\n0,0,0\n1,0,0\n2,0,0\n0,1,0\n1,1,0\n2,1,0\n",
       StepPrices(),
       {0, 1},
       {2, 0},
       {{0, 1}, {1, 0}, {2, 0}},
       {{0, 1}, {1, 1}, {2, 0}}},
      // Round a block in the middle, two diagonals either side: (1,1) comes
      // before (1,-1).
      {"round a block",
       "x,y,t\n0,0,0\n1,0,0\n2,0,0\n0,1,0\n1,1,1\n2,1,0\n0,2,0\n1,2,0\n2,2,0\n",
       StepPrices::fromAxis(1, 1, 1),
       {0, 1},
       {2, 1},
       {{0, 1}, {1, 0}, {2, 1}},
       {{0, 1}, {1, 2}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DenseGrid grid = gridOf(c.points);
    const SearchResult route = findRoute(grid, c.from, c.to, c.prices);
    EXPECT_EQ(route.path, c.taken);
    expectRealRoute(grid, c.prices, c.from, c.to, route);
    expectRealRoute(grid, c.prices, c.from, c.to, SearchResult{c.tied, route.cost});
  }
}

TEST(FindRoute, EdgeCases) {
  // A drift along +x, walled off from (4,0); (-1,0) outside the rectangle
  // can be left, never entered; (-5,-5) has no neighbour at all.
  const DenseGrid grid = gridOf("x,y,t\n0,0,0\n1,0,0\n2,0,0\n4,0,0\n-1,0,0\n-5,-5,45\n");
  struct Case {
    Point from;
    Point to;
    std::vector<Point> path;
    double cost;
  };
  const double against = testing::kAgainstAxis;
  const std::vector<Case> cases = {
      {{0, 0}, {2, 0}, {{0, 0}, {1, 0}, {2, 0}}, 2.0},
      {{2, 0}, {0, 0}, {{2, 0}, {1, 0}, {0, 0}}, against + against},
      {{-1, 0}, {2, 0}, {{-1, 0}, {0, 0}, {1, 0}, {2, 0}}, 3.0},  // leaves the outside source
      {{0, 0}, {4, 0}, {}, -1.0},                                 // walled off
      {{0, 0}, {-1, 0}, {}, -1.0},                                // outside: never entered
      {{-5, -5}, {0, 0}, {}, -1.0},                               // an isolated source
      {{1, 0}, {1, 0}, {{1, 0}}, 0.0},
      {{-1, 0}, {-1, 0}, {{-1, 0}}, 0.0},  // the same point outside
      {{-5, -5}, {-5, -5}, {{-5, -5}}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pointText(c.from) + " to " + pointText(c.to));
    const SearchResult route = findRoute(grid, c.from, c.to, StepPrices());
    EXPECT_EQ(route.path, c.path);
    EXPECT_EQ(route.cost, c.cost);
  }
}

// On a grid read the standard way the route comes from the cell sweep; the
// step graph's sweep, which routes took before, gives the same cost and the
// same path, from points inside and outside the rectangle, to targets it
// cannot reach and to the source itself.
TEST(FindRoute, OverTheCellsItIsTheStepGraphsRoute) {
  const std::vector<StepPrices> chosen = testing::chosenPrices();
  std::size_t routes = 0;
  std::size_t unreachable = 0;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    testing::RandomPointsOptions options = testing::variedOptions(seed);
    if (seed % 5 == 0) {  // costs over several bands of the queue
      options.width = 45;
      options.height = 30;
    }
    const DenseGrid grid = gridOf(testing::randomPointsText(seed, options));
    ASSERT_TRUE(grid.plainSteps());
    const StepPrices prices = seed % 2 == 0 ? StepPrices() : chosen[(seed / 2) % chosen.size()];
    const StepGraph graph(grid, prices);
    // Every pair on a small grid; on a large one, some sources to some targets.
    const std::size_t stride = grid.openPoints().size() > 100 ? 37 : 1;
    for (std::size_t i = 0; i < grid.openPoints().size(); i += stride) {
      const Point from = grid.openPoints()[i];
      for (std::size_t j = i % 3; j < grid.openPoints().size(); j += stride == 1 ? 3 : stride) {
        const Point to = grid.openPoints()[j];
        const SearchResult expected = findRoute(grid, graph, from, grid.openAngles()[i], to);
        const SearchResult route = findRoute(grid, from, to, prices);
        ASSERT_EQ(route.path, expected.path) << "seed " << seed << ": " << pointText(from) << " to " << pointText(to);
        ASSERT_EQ(route.cost, expected.cost) << "seed " << seed << ": " << pointText(from) << " to " << pointText(to);
        ++routes;
        unreachable += route.path.empty() ? 1 : 0;
      }
    }
  }
  EXPECT_GT(routes, 2000u);
  EXPECT_GT(unreachable, 100u);
}

// The map walks its route back over a sweep it ran to the end; the route is
// the one the sweep stopped at the target gives.
TEST(FindRoute, WalkedBackOverAWholeSweepItIsTheSame) {
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    const DenseGrid grid = gridOf(testing::randomPointsText(seed, testing::variedOptions(seed)));
    const StepGraph graph(grid, StepPrices());
    FlowSweep sweep(grid, graph);
    for (std::size_t i = 0; i < grid.openPoints().size(); ++i) {
      const Point from = grid.openPoints()[i];
      sweep.run(from, grid.openAngles()[i]);
      for (const Point to : grid.openPoints()) {
        const SearchResult whole = walkRouteBack(grid, sweep, StepPrices(), from, grid.openAngles()[i], to);
        const SearchResult stopped = findRoute(grid, from, to, StepPrices());
        ASSERT_EQ(whole.path, stopped.path) << "seed " << seed << ": " << pointText(from) << " to " << pointText(to);
        ASSERT_EQ(whole.cost, stopped.cost);
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
