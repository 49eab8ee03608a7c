// The fast engine against the reference one: same costs, same file, on many
// seeded grids; and against the least sums over every move, at chosen prices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "search/cost_engine.hpp"
#include "search/step_graph.hpp"
#include "search/step_price.hpp"
#include "support/random_points.hpp"
#include "support/step_prices.hpp"

namespace quorvane {
namespace {

std::vector<double> allCosts(const DenseGrid& grid, Engine engine, const StepPrices& prices = StepPrices()) {
  const CostModel model(grid, engine, CostQuestion::allPairs(grid), prices);
  const auto costs = makeBlockCosts(model);
  const std::size_t n = grid.openPoints().size();
  std::vector<double> all(n * n);
  const std::atomic<bool> noStop{false};
  for (std::size_t i = 0; i < n; ++i) costs->compute(i, std::span<double>(all).subspan(i * n, n), noStop);
  return all;
}

// Where two routes tie in real arithmetic their double sums can differ in
// the last bit, and A* may return the larger. The sweep always returns the
// least double, so it may be one ulp below the reference, never above.
TEST(Engines, FastCostsAreTheLeastDoublesOnRandomGrids) {
  std::size_t pairs = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    const PointsFile points = parsePointsText(testing::randomPointsText(seed, testing::variedOptions(seed)), "r.csv");
    const DenseGrid grid(points);
    const std::vector<double> fast = allCosts(grid, Engine::kFast);
    const std::vector<double> reference = allCosts(grid, Engine::kReference);
    ASSERT_EQ(fast.size(), reference.size());
    for (std::size_t k = 0; k < fast.size(); ++k) {
      if (fast[k] == reference[k]) continue;
      EXPECT_LT(fast[k], reference[k]) << "seed " << seed << " pair " << k;
      EXPECT_EQ(std::nextafter(fast[k], INFINITY), reference[k]) << "seed " << seed << " pair " << k;
    }
    pairs += fast.size();
  }
  EXPECT_GT(pairs, 50000u);  // the grids are not all trivial
}

// The least double sums of step prices from open point `source` to every open
// point (-1: unreachable), over every move the grid allows, none left out:
// relaxation until nothing changes, which ends at the least sums because a
// rounded sum never falls as its first term rises.
std::vector<double> leastSumsOverEveryMove(const DenseGrid& grid, std::size_t source, const StepPrices& prices) {
  const CostFunction price{prices};
  const auto values = grid.values();
  std::vector<double> cost(grid.cellCount(), INFINITY);
  const auto offer = [&](Point to, double through) {
    double& known = cost[grid.indexOf(to)];
    const bool lower = values[grid.indexOf(to)] != kBlockedCell && through < known;
    if (lower) known = through;
    return lower;
  };
  const Point from = grid.openPoints()[source];
  if (grid.inside(from)) cost[grid.indexOf(from)] = 0;
  for (const Point offset : kNeighbourOffsets) {
    const std::optional<Point> to = neighbourInside(from, offset, grid.maxX(), grid.maxY());
    if (to && !grid.inside(from)) offer(*to, price(from, *to, grid.openAngles()[source]));
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t cell = 0; cell < cost.size(); ++cell) {
      if (cost[cell] == INFINITY) continue;
      const Point here = grid.pointAt(cell);
      for (const Point offset : kNeighbourOffsets) {
        const std::optional<Point> to = neighbourInside(here, offset, grid.maxX(), grid.maxY());
        if (to && offer(*to, cost[cell] + price(here, *to, values[cell]))) changed = true;
      }
    }
  }
  std::vector<double> sums;
  for (std::size_t j = 0; j < grid.openPoints().size(); ++j) {
    const Point to = grid.openPoints()[j];
    const double c = j == source ? 0.0 : grid.inside(to) ? cost[grid.indexOf(to)] : INFINITY;
    sums.push_back(c == INFINITY ? -1.0 : c);
  }
  return sums;
}

// Under chosen prices at the edges of what a run accepts, the fast engine,
// whose step graph leaves out the moves that detours replace, gives the least
// double sums over every move to the last bit: no left-out move was needed.
// The reference A* agrees up to the rounding of routes that tie.
TEST(Engines, ChosenPricesGiveTheLeastSumsOverEveryMove) {
  std::size_t leftOut = 0;
  std::size_t pairs = 0;
  for (const StepPrices& prices : testing::chosenPrices()) {
    SCOPED_TRACE("prices with " + std::to_string(prices.axis(StepClass::kAlong)) + ", across " +
                 std::to_string(prices.axis(StepClass::kAcross)) + ", against " +
                 std::to_string(prices.axis(StepClass::kAgainst)));
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      const DenseGrid grid(parsePointsText(testing::randomPointsText(seed, testing::variedOptions(seed)), "r.csv"));
      const std::size_t n = grid.openPoints().size();
      const std::vector<double> fast = allCosts(grid, Engine::kFast, prices);
      const std::vector<double> reference = allCosts(grid, Engine::kReference, prices);
      for (std::size_t i = 0; i < n; ++i) {
        const std::vector<double> least = leastSumsOverEveryMove(grid, i, prices);
        for (std::size_t j = 0; j < n; ++j) {
          ASSERT_EQ(fast[i * n + j], least[j]) << "seed " << seed << " pair " << i << " to " << j;
          // Unreachable (-1) for both, or never below the least sum and within rounding of it.
          const double ref = reference[i * n + j];
          ASSERT_TRUE(least[j] < 0 ? ref == least[j] : ref >= least[j] && ref <= least[j] * (1 + 1e-12))
              << "seed " << seed << " pair " << i << " to " << j << ": " << ref << " against " << least[j];
        }
      }
      pairs += n * n;
      const StepGraph graph(grid, prices);
      for (StepGraph::NodeId node = 0; node < graph.nodeCount(); ++node) {
        const Point here = grid.pointAt(graph.cellOf(node));
        std::size_t open = 0;
        for (const Point offset : kNeighbourOffsets) {
          const std::optional<Point> to = neighbourInside(here, offset, grid.maxX(), grid.maxY());
          open += to && grid.values()[grid.indexOf(*to)] != kBlockedCell ? 1 : 0;
        }
        leftOut += open - graph.movesFrom(node).size();
      }
    }
  }
  EXPECT_GT(pairs, 50000u);
  EXPECT_GT(leftOut, 1000u);  // the step graphs did leave moves out
}

TEST(Engines, SourceOutsideTheRectangleStepsInButIsNeverReached) {
  const PointsFile points = parsePointsText("h\n-1,0,0\n0,0,0\n1,0,0\n1,1,90\n-5,-5,45\n", "p.csv");
  const DenseGrid grid(points);
  const std::vector<double> costs = allCosts(grid, Engine::kFast);
  const std::size_t n = grid.openPoints().size();
  ASSERT_EQ(n, 5u);
  EXPECT_EQ(costs[0 * n + 3], 1.0 + 1.4142135623730951);  // (-1,0) -> (0,0) -> (1,1)
  EXPECT_EQ(costs[1 * n + 0], -1.0);                      // nothing enters (-1,0)
  EXPECT_EQ(costs[4 * n + 4], 0.0);                       // an isolated point reaches itself
  EXPECT_EQ(costs[4 * n + 1], -1.0);
  EXPECT_EQ(costs, allCosts(grid, Engine::kReference));
}

std::vector<double> answers(const DenseGrid& grid, Engine engine, const CostQuestion& question,
                            const std::vector<std::size_t>& sources) {
  const CostModel model(grid, engine, question, StepPrices());
  const auto costs = makeBlockCosts(model);
  const std::size_t t = question.targets.size();
  std::vector<double> all(sources.size() * t);
  const std::atomic<bool> noStop{false};
  for (std::size_t i = 0; i < sources.size(); ++i) {
    costs->compute(sources[i], std::span<double>(all).subspan(i * t, t), noStop);
  }
  return all;
}

// Smaller questions on random grids: a cut-off answer is the all-pairs cost
// where it is at most the cut-off, else -1; the nearest K chosen from a
// limited sweep are the K cheapest of the full one; both engines agree.
TEST(Engines, CutOffAndNearestAnswersAreTheMatchingPartOfTheWhole) {
  std::size_t checkedNearest = 0;
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    const DenseGrid grid(parsePointsText(testing::randomPointsText(seed, testing::variedOptions(seed)), "r.csv"));
    const std::size_t n = grid.openPoints().size();
    const std::vector<double> whole = allCosts(grid, Engine::kFast);
    // Targets: every third open point backwards, a repeated one included.
    CostQuestion question;
    for (std::size_t j = n; j-- > 0;) {
      if (j % 3 != 1) question.targets.push_back(j);
    }
    if (!question.targets.empty()) question.targets.push_back(question.targets.front());
    std::vector<std::size_t> sources;
    for (std::size_t i = 0; i < n; i += 2) sources.push_back(i);
    const std::size_t t = question.targets.size();

    question.maxCost = seed % 4 == 0 ? 0.0 : 1.5 * static_cast<double>(seed % 11);
    const std::vector<double> cut = answers(grid, Engine::kFast, question, sources);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      for (std::size_t j = 0; j < t; ++j) {
        const double full = whole[sources[i] * n + question.targets[j]];
        const double expected = full >= 0.0 && full <= question.maxCost ? full : -1.0;
        ASSERT_EQ(cut[i * t + j], expected) << "seed " << seed << " source " << sources[i] << " target " << j;
      }
    }
    EXPECT_EQ(cut, answers(grid, Engine::kReference, question, sources)) << "seed " << seed;

    question.maxCost = std::numeric_limits<double>::infinity();
    question.nearest = 1 + seed % 4;
    const std::vector<double> limited = answers(grid, Engine::kFast, question, sources);
    std::vector<double> fullRow(t);
    std::vector<std::size_t> expected;
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      for (std::size_t j = 0; j < t; ++j) fullRow[j] = whole[sources[i] * n + question.targets[j]];
      chooseNearest(fullRow, question.targets, sources[i], question.nearest, expected);
      chooseNearest(std::span<const double>(limited).subspan(i * t, t), question.targets, sources[i], question.nearest,
                    chosen);
      ASSERT_EQ(chosen, expected) << "seed " << seed << " source " << sources[i];
      for (const std::size_t j : chosen) ASSERT_EQ(limited[i * t + j], fullRow[j]);
      checkedNearest += chosen.size();
    }
  }
  EXPECT_GT(checkedNearest, 1000u);
}

TEST(ChooseNearest, CheapestFirstTiesByPositionNeverTheSourceOrTheUnreachable) {
  const std::vector<double> costs = {0.0, 5.0, -1.0, 2.0, 5.0, 2.0, 9.0};
  const std::vector<std::size_t> targets = {7, 1, 2, 3, 4, 5, 7};  // the source, 7, twice
  std::vector<std::size_t> chosen;
  chooseNearest(costs, targets, 7, 3, chosen);
  EXPECT_EQ(chosen, (std::vector<std::size_t>{3, 5, 1}));
  chooseNearest(costs, targets, 7, 10, chosen);
  EXPECT_EQ(chosen, (std::vector<std::size_t>{3, 5, 1, 4}));
  chooseNearest(costs, targets, 7, 0, chosen);
  EXPECT_TRUE(chosen.empty());
}

}  // namespace
}  // namespace quorvane
