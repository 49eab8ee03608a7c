// The fast engine against the reference one: same costs, same file, on many seeded grids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "search/cost_engine.hpp"
#include "support/random_points.hpp"

namespace quorvane {
namespace {

std::vector<double> allCosts(const DenseGrid& grid, Engine engine) {
  const CostModel model(grid, engine);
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

TEST(Engines, StartOutsideTheRectangleStepsInButIsNeverReached) {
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
