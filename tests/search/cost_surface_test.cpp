// The cost surface against the all-pairs engines: its costs, its backlinks
// (followed back, they retrace each cell's cost to the last bit and end at a
// source) and its allocation, from one source and from several.
#include "search/cost_surface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "search/cost_engine.hpp"
#include "search/step_price.hpp"
#include "support/random_points.hpp"
#include "support/step_prices.hpp"

namespace quorvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The fast engine's costs from open point `source` to every cell (rock and
// unreached: infinity), from the all-pairs block of that source.
std::vector<double> engineCostsFrom(const DenseGrid& grid, std::size_t source,
                                    const StepPrices& prices = StepPrices()) {
  const CostModel model(grid, Engine::kFast, CostQuestion::allPairs(grid), prices);
  const auto engine = makeBlockCosts(model);
  std::vector<double> block(grid.openPoints().size());
  const std::atomic<bool> noStop{false};
  engine->compute(source, block, noStop);
  std::vector<double> costs(grid.cellCount(), kInf);
  for (std::size_t j = 0; j < block.size(); ++j) {
    const Point p = grid.openPoints()[j];
    if (grid.inside(p) && block[j] >= 0) costs[grid.indexOf(p)] = block[j];
  }
  return costs;
}

// The open points of `grid` inside the rectangle, as indices among openPoints().
std::vector<std::size_t> insideSources(const DenseGrid& grid) {
  std::vector<std::size_t> sources;
  for (std::size_t i = 0; i < grid.openPoints().size(); ++i) {
    if (grid.inside(grid.openPoints()[i])) sources.push_back(i);
  }
  return sources;
}

// Follows the backlinks from `cell` to a cell without one, then sums the
// step prices forward along that path, as a route's cost is summed.
struct Retraced {
  double cost = 0;
  Point end;
};
Retraced retrace(const DenseGrid& grid, const CostSurface& surface, std::size_t cell,
                 const CostFunction& price = costFunction) {
  std::vector<Point> path{grid.pointAt(cell)};
  while (surface.backlink[grid.indexOf(path.back())] != kNoBacklink) {
    const Point offset = kNeighbourOffsets[surface.backlink[grid.indexOf(path.back())]];
    const Point previous{path.back().x - offset.x, path.back().y - offset.y};
    EXPECT_TRUE(grid.inside(previous));
    if (!grid.inside(previous) || path.size() > grid.cellCount()) break;
    path.push_back(previous);
  }
  std::reverse(path.begin(), path.end());
  Retraced result{0.0, path.front()};
  for (std::size_t k = 1; k < path.size(); ++k) {
    result.cost += price(path[k - 1], path[k], grid.values()[grid.indexOf(path[k - 1])]);
  }
  return result;
}

// Every other grid at the standard prices, the rest at each chosen set in turn.
TEST(CostSurface, OneSourceGivesTheAllPairsCostsAndBacklinksRetraceThem) {
  const std::vector<StepPrices> chosen = testing::chosenPrices();
  std::size_t checked = 0;
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    const DenseGrid grid(parsePointsText(testing::randomPointsText(seed, testing::variedOptions(seed)), "r.csv"));
    const StepPrices prices = seed % 2 == 0 ? StepPrices() : chosen[(seed / 2) % chosen.size()];
    for (const std::size_t source : insideSources(grid)) {
      const Point from = grid.openPoints()[source];
      const CostSurface surface = computeCostSurface(grid, std::span<const Point>(&from, 1), prices);
      ASSERT_EQ(surface.cost, engineCostsFrom(grid, source, prices))
          << "seed " << seed << " source " << pointText(from);
      for (std::size_t cell = 0; cell < grid.cellCount(); ++cell) {
        if (surface.cost[cell] == kInf) {
          EXPECT_EQ(surface.backlink[cell], kNoBacklink);
          EXPECT_EQ(surface.allocation[cell], kNoAllocation);
          continue;
        }
        const Retraced back = retrace(grid, surface, cell, CostFunction{prices});
        EXPECT_EQ(back.cost, surface.cost[cell]) << "seed " << seed << " cell " << pointText(grid.pointAt(cell));
        EXPECT_EQ(back.end, from);
        EXPECT_EQ(surface.allocation[cell], 0);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 20000u);  // the grids are not all trivial
}

TEST(CostSurface, SeveralSourcesGiveTheNearestAndSayWhichItIs) {
  std::mt19937 random(7);
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    const DenseGrid grid(parsePointsText(testing::randomPointsText(seed, testing::variedOptions(seed)), "r.csv"));
    std::vector<std::size_t> candidates = insideSources(grid);
    std::shuffle(candidates.begin(), candidates.end(), random);
    candidates.resize(std::min<std::size_t>(candidates.size(), 3));
    std::vector<Point> sources;
    std::vector<std::vector<double>> each;
    for (const std::size_t c : candidates) {
      sources.push_back(grid.openPoints()[c]);
      each.push_back(engineCostsFrom(grid, c));
    }
    const CostSurface surface = computeCostSurface(grid, sources, StepPrices());
    for (std::size_t cell = 0; cell < grid.cellCount(); ++cell) {
      double nearest = kInf;
      for (const auto& costs : each) nearest = std::min(nearest, costs[cell]);
      ASSERT_EQ(surface.cost[cell], nearest) << "seed " << seed << " cell " << pointText(grid.pointAt(cell));
      if (nearest == kInf) continue;
      const std::int32_t allocated = surface.allocation[cell];
      ASSERT_GE(allocated, 0);
      ASSERT_LT(static_cast<std::size_t>(allocated), sources.size());
      // The source the backlinks end at is the allocated one, and it is a nearest.
      EXPECT_EQ(retrace(grid, surface, cell).end, sources[static_cast<std::size_t>(allocated)]);
      EXPECT_EQ(each[static_cast<std::size_t>(allocated)][cell], nearest);
    }
  }
}

// A drift of five cells flowing east: costs 0, 1, 2, 3, 4 from the west end.
DenseGrid eastDrift() { return DenseGrid(parsePointsText("x,y,t\n0,0,0\n1,0,0\n2,0,0\n3,0,0\n4,0,0\n", "d.csv")); }

TEST(CostSurface, CostsAboveTheLimitAreLeftOut) {
  const DenseGrid grid = eastDrift();
  const Point source{0, 0};
  const CostSurface surface = computeCostSurface(grid, std::span<const Point>(&source, 1), StepPrices(), 2.0);
  EXPECT_EQ(surface.cost, (std::vector<double>{0, 1, 2, kInf, kInf}));
  EXPECT_EQ(surface.backlink, (std::vector<std::uint8_t>{kNoBacklink, 1, 1, kNoBacklink, kNoBacklink}));
  EXPECT_EQ(surface.allocation, (std::vector<std::int32_t>{0, 0, 0, kNoAllocation, kNoAllocation}));
}

TEST(CostSurface, ASourceGivenTwiceKeepsItsFirstIndex) {
  const DenseGrid grid = eastDrift();
  const std::vector<Point> sources = {{4, 0}, {0, 0}, {4, 0}};
  const CostSurface surface = computeCostSurface(grid, sources, StepPrices());
  EXPECT_EQ(surface.cost[4], 0);
  EXPECT_EQ(surface.allocation, (std::vector<std::int32_t>{1, 1, 1, 1, 0}));
}

// Stopped at cells, a surface holds the whole surface's costs, backlinks and
// allocation on exactly the cells below the whole number above the dearest
// stop cell's cost, and no cost, backlink or allocation elsewhere: by the
// cell sweep and, with the corner rule, by the step graph's.
TEST(CostSurface, StoppedAtCellsHoldsTheWholeSurfaceBelowTheDearestOnesNextUnit) {
  std::mt19937 random(17);
  std::size_t stoppedEarly = 0;
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    testing::RandomPointsOptions options = testing::variedOptions(seed);
    if (seed % 4 == 0) {
      options.width = 40;
      options.height = 25;
    }
    PointsFile points = parsePointsText(testing::randomPointsText(seed, options), "s.csv");
    points.cornerCutting = seed % 2 == 0;
    const DenseGrid grid(points);
    std::vector<Point> inside;
    for (const std::size_t i : insideSources(grid)) inside.push_back(grid.openPoints()[i]);
    if (inside.empty()) continue;
    const std::vector<Point> sources = {inside[random() % inside.size()], inside[random() % inside.size()]};
    SurfaceParts parts;
    for (std::size_t k = 0; k < 1 + random() % 3; ++k) parts.stopAt.push_back(inside[random() % inside.size()]);
    const StepPrices prices = seed % 3 == 0 ? StepPrices::fromAxis(1, 1, 1) : StepPrices();

    const CostSurface full = computeCostSurface(grid, sources, prices);
    const CostSurface stopped = computeCostSurface(grid, sources, prices, kInf, parts);
    double dearestStop = 0;
    for (const Point stop : parts.stopAt) dearestStop = std::max(dearestStop, full.cost[grid.indexOf(stop)]);
    const double bound = std::floor(dearestStop) + 1;  // +infinity when one is unreached
    bool early = false;
    for (std::size_t cell = 0; cell < grid.cellCount(); ++cell) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", cell " + std::to_string(cell));
      if (full.cost[cell] < bound) {
        ASSERT_EQ(stopped.cost[cell], full.cost[cell]);
        ASSERT_EQ(stopped.backlink[cell], full.backlink[cell]);
        ASSERT_EQ(stopped.allocation[cell], full.allocation[cell]);
      } else {
        ASSERT_EQ(stopped.cost[cell], kInf);
        ASSERT_EQ(stopped.backlink[cell], kNoBacklink);
        ASSERT_EQ(stopped.allocation[cell], kNoAllocation);
        early = early || full.cost[cell] != kInf;
      }
    }
    stoppedEarly += early ? 1 : 0;
  }
  EXPECT_GT(stoppedEarly, 30u);
}

TEST(CostSurface, RefusesSourcesOnRockOrOutside) {
  const DenseGrid grid(parsePointsText("x,y,t\n0,0,0\n2,0,0\n1,1,1\n-1,0,0\n", "r.csv"));
  for (const Point source : {Point{1, 0}, Point{1, 1}, Point{-1, 0}, Point{5, 5}}) {
    EXPECT_THROW(computeCostSurface(grid, std::span<const Point>(&source, 1), StepPrices()), std::invalid_argument)
        << pointText(source);
    SurfaceParts parts;
    parts.stopAt = {source};
    const Point open{0, 0};
    EXPECT_THROW(computeCostSurface(grid, std::span<const Point>(&open, 1), StepPrices(), kInf, parts),
                 std::invalid_argument)
        << "stop at " << pointText(source);
  }
}

}  // namespace
}  // namespace quorvane
