// Sweeps from the targets over the reversed graph against a sweep per source:
// the same pairs reachable, every cost within the rounding of its path,
// the same nearest targets; and when the rule takes them.
#include "search/target_sweeps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "search/cost_engine.hpp"
#include "support/random_points.hpp"
#include "support/step_prices.hpp"
#include "support/test_grids.hpp"

namespace quorvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Each least cost is a sum of at most one step per cell of these grids, and
// a sum of N steps rounds at most N times, by 2^-53 of it each: the two ways
// differ by at most about 2 N 2^-53 of the cost, below 2e-14 here.
constexpr double kRelative = 1e-12;

// Every third open point, and the last (outside the rectangle where the
// grid lists such points), as targets.
std::vector<std::size_t> someTargets(const DenseGrid& grid) {
  std::vector<std::size_t> targets;
  const std::size_t open = grid.openPoints().size();
  for (std::size_t i = 1; i < open; i += 3) targets.push_back(i);
  if (open > 0 && (targets.empty() || targets.back() != open - 1)) targets.push_back(open - 1);
  return targets;
}

// Every source's answers by the targets' sweeps, row by row (-1 for none),
// and how many rows came from their sources' own sweeps.
struct ByTargets {
  std::vector<std::vector<double>> rows;
  std::size_t ownSweeps = 0;
};

ByTargets answersByTargets(const CostModel& model, const std::vector<std::size_t>& sources) {
  const TargetSweeps sweeps(model, sources);
  TargetColumn column(sweeps);
  const std::size_t T = model.question().targets.size();
  std::vector<double> costs(T * sources.size());
  const std::atomic<bool> stop{false};
  for (std::size_t j = 0; j < T; ++j) {
    EXPECT_TRUE(column.compute(j, std::span<double>(costs).subspan(j * sources.size(), sources.size()), stop));
  }
  ByTargets answers;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::vector<double> row(T);
    for (std::size_t j = 0; j < T; ++j) row[j] = costs[j * sources.size() + i];
    EXPECT_TRUE(column.answerRow(i, row, stop, -1.0));
    answers.rows.push_back(row);
  }
  answers.ownSweeps = column.ownSweeps();
  return answers;
}

std::vector<std::size_t> everyOpenPoint(const DenseGrid& grid) {
  std::vector<std::size_t> sources(grid.openPoints().size());
  for (std::size_t i = 0; i < sources.size(); ++i) sources[i] = i;
  return sources;
}

TEST(TargetSweeps, GiveEverySourcesCostsWithinTheRoundingOfTheirPaths) {
  std::size_t compared = 0;
  std::size_t differing = 0;
  std::size_t roundedApart = 0;  // grids with a cut-off at a cost the two ways rounded apart
  std::size_t outsideReached = 0;
  for (std::uint32_t seed = 0; seed < 120; ++seed) {
    for (int way = 0; way < 3; ++way) {
      const PointsFile points = testing::variedGrid(seed, way);
      const DenseGrid grid(points);
      const StepPrices prices =
          seed % 3 == 0 ? testing::chosenPrices()[seed / 3 % testing::chosenPrices().size()] : StepPrices();
      // No cut-off, one that parts the costs, and then, where the two ways
      // rounded a cost apart, that cost's lower value as the cut-off: the
      // pair is within it both ways.
      std::vector<double> cutOffs = {kInf, 9.5};
      for (std::size_t c = 0; c < cutOffs.size(); ++c) {
        const double maxCost = cutOffs[c];
        CostQuestion question{someTargets(grid)};
        question.maxCost = maxCost;
        const CostModel model(grid, Engine::kFast, question, prices);
        const std::vector<std::size_t> sources = everyOpenPoint(grid);
        const ByTargets byTargets = answersByTargets(model, sources);
        const std::size_t T = question.targets.size();
        const std::atomic<bool> stop{false};
        const auto forward = makeBlockCosts(model);
        std::vector<double> row(T);
        for (std::size_t i = 0; i < sources.size(); ++i) {
          ASSERT_TRUE(forward->compute(i, row, stop));
          for (std::size_t j = 0; j < T; ++j) {
            const double f = row[j];
            const double b = byTargets.rows[i][j];
            const std::string where = "seed " + std::to_string(seed) + " way " + std::to_string(way) + " max " +
                                      std::to_string(maxCost) + " source " + std::to_string(i) + " target " +
                                      std::to_string(j);
            ASSERT_EQ(f < 0, b < 0) << where << ": " << f << " vs " << b;
            if (f < 0) {
              ASSERT_EQ(b, -1.0) << where;
              continue;
            }
            ASSERT_LE(std::fabs(f - b), kRelative * f) << where << ": " << f << " vs " << b;
            ++compared;
            differing += f != b ? 1 : 0;
            if (f != b && cutOffs.size() == 2) cutOffs.push_back(std::min(f, b));
            outsideReached += !grid.inside(grid.openPoints()[i]) && f > 0 ? 1 : 0;
          }
        }
      }
      roundedApart += cutOffs.size() > 2 ? 1 : 0;
    }
  }
  EXPECT_GT(compared, 20000u);
  EXPECT_GT(outsideReached, 100u);  // sources outside the rectangle enter it by their own moves
  EXPECT_GT(roundedApart, 20u);
  // The two ways do round apart (about one cost in six here), so the
  // bound is what holds them together.
  EXPECT_GT(differing, 1000u);
}

TEST(TargetSweeps, PickTheNearestTargetsASourcesSweepPicks) {
  std::size_t picked = 0;
  std::size_t ownSweeps = 0;
  for (std::uint32_t seed = 0; seed < 150; ++seed) {
    const DenseGrid grid(testing::variedGrid(seed, 0));
    // Every step its length gives ties between targets everywhere: the
    // lower position goes first both ways.
    const StepPrices prices = seed % 2 == 0 ? StepPrices::fromAxis(1, 1, 1) : StepPrices();
    // Each target listed once, or twice in a row: a pair of the same target
    // must not keep the next target out of the rounding check.
    for (const auto& [k, twice] : {std::pair{std::size_t{1}, false}, std::pair{std::size_t{3}, false},
                                   std::pair{std::size_t{1}, true}, std::pair{std::size_t{2}, true}}) {
      CostQuestion question{someTargets(grid)};
      if (twice) {
        std::vector<std::size_t> doubled;
        for (const std::size_t t : question.targets) doubled.insert(doubled.end(), {t, t});
        question.targets = doubled;
      }
      question.nearest = k;
      const CostModel model(grid, Engine::kFast, question, prices);
      const std::vector<std::size_t> sources = everyOpenPoint(grid);
      const ByTargets byTargets = answersByTargets(model, sources);
      ownSweeps += byTargets.ownSweeps;
      const std::size_t T = question.targets.size();
      const std::atomic<bool> stop{false};
      // The source's sweep stops once it has settled its nearest.
      const auto forward = makeBlockCosts(model);
      std::vector<double> row(T);
      std::vector<std::size_t> expected;
      std::vector<std::size_t> chosen;
      for (std::size_t i = 0; i < sources.size(); ++i) {
        ASSERT_TRUE(forward->compute(i, row, stop));
        chooseNearest(row, question.targets, i, k, expected);
        const std::vector<double>& full = byTargets.rows[i];
        chooseNearest(full, question.targets, i, k, chosen);
        ASSERT_EQ(chosen, expected) << "seed " << seed << " k " << k << (twice ? " listed twice" : "") << " source "
                                    << i;
        for (const std::size_t j : chosen) EXPECT_LE(std::fabs(full[j] - row[j]), kRelative * row[j]);
        picked += chosen.size();
      }
    }
  }
  EXPECT_GT(picked, 5000u);
  // Ties of real sums, rounded apart one way and not the other, were there
  // to decide (every step its length makes many).
  EXPECT_GT(ownSweeps, 100u);
}

TEST(TargetSweeps, ATargetListedTwiceKeepsItsOrderWithoutASweepOfItsOwn) {
  // A drift with its flow: from each cell the targets at x = 3 and x = 0
  // differ by whole steps, and the one listed twice ties only with itself.
  const DenseGrid grid(parsePointsText("x,y,t\n0,0,0\n1,0,0\n2,0,0\n3,0,0\n", "d.csv"));
  CostQuestion question{{3, 0, 3}};
  question.nearest = 2;
  const CostModel model(grid, Engine::kFast, question, StepPrices());
  const ByTargets byTargets = answersByTargets(model, everyOpenPoint(grid));
  EXPECT_EQ(byTargets.ownSweeps, 0u);
  const auto forward = makeBlockCosts(model);
  const std::atomic<bool> stop{false};
  std::vector<double> row(3);
  std::vector<std::size_t> expected;
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(forward->compute(i, row, stop));
    chooseNearest(row, question.targets, i, 2, expected);
    chooseNearest(byTargets.rows[i], question.targets, i, 2, chosen);
    EXPECT_EQ(chosen, expected) << "source " << i;
    // From (0,0), not its own target: the cell at x = 3 twice, in list order.
    if (i == 0) {
      EXPECT_EQ(chosen, (std::vector<std::size_t>{0, 2}));
    }
  }
}

TEST(TargetSweeps, AStoppedSweepSaysSo) {
  // Large enough that the sweep looks at its stop flag before it ends.
  testing::RandomPointsOptions options{.width = 120, .height = 120, .blockedShare = 0.0, .outsidePoints = false};
  const DenseGrid grid(parsePointsText(testing::randomPointsText(5, options), "g.csv"));
  const CostModel model(grid, Engine::kFast, CostQuestion{{0, 7000}}, StepPrices());
  const std::vector<std::size_t> sources = {3, 9000};
  const TargetSweeps sweeps(model, sources);
  TargetColumn column(sweeps);
  std::vector<double> costs(sources.size());
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(column.compute(0, costs, stop));
  const std::atomic<bool> go{false};
  EXPECT_TRUE(column.compute(1, costs, go));
  EXPECT_GT(costs[0], 0.0);
}

TEST(TargetSweeps, PayWhereTheTargetsSweepsComeToLessThanHalfTheSources) {
  const struct {
    std::size_t sources;
    std::size_t targets;
    std::size_t nearest;
    bool pays;
  } cases[] = {
      {1000000, 40, 0, true},   // few targets, whole rows
      {1000000, 40, 3, true},   // the refuges question: 80 against 100000 sources' sweeps
      {100, 100, 0, false},     // every pair
      {100, 49, 0, true},       // 98 < 100
      {100, 50, 0, false},      // 100 is not less than 100
      {10000, 1000, 1, false},  // each source's sweep stops after a five-hundredth of the grid
      {10000, 60, 1, true},     // 120 against 333
      {10000, 5, 10, true},     // nearest beyond the targets: whole rows
      {10, 0, 0, false},        // no targets: nothing to sweep
      {0, 10, 0, false},        // no sources
  };
  for (const auto& c : cases) {
    EXPECT_EQ(targetSweepsPay(c.sources, c.targets, c.nearest), c.pays)
        << c.sources << " sources, " << c.targets << " targets, nearest " << c.nearest;
  }
}

}  // namespace
}  // namespace quorvane
