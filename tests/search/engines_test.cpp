// The fast engine against the reference one: same costs, same file, on many seeded grids.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace quorvane
