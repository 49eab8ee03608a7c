// FlowSweep: exact least costs on small grids, costs far beyond one turn of
// the bucket ring, and a sweep object reused for many starts.
#include "search/flow_sweep.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "search/step_graph.hpp"
#include "support/random_points.hpp"
#include "support/step_prices.hpp"

namespace quorvane {
namespace {

struct Swept {
  PointsFile points;
  DenseGrid grid;
  StepGraph graph;
  explicit Swept(const std::string& text)
      : points(parsePointsText(text, "s.csv")), grid(points), graph(grid, StepPrices()) {}
};

// The cost to every cell of the rectangle after one sweep.
std::vector<double> costsFrom(FlowSweep& sweep, const DenseGrid& grid, std::size_t start) {
  sweep.run(grid.openPoints()[start], grid.openAngles()[start]);
  std::vector<double> costs(grid.cellCount());
  for (std::size_t cell = 0; cell < costs.size(); ++cell) costs[cell] = sweep.costToCell(cell);
  return costs;
}

TEST(FlowSweep, AgainstTheFlowCostsAddUpInOrderPastManyTurnsOfTheRing) {
  // Forty cells flowing east; from the east end every step west is against
  // the flow, so the far end costs about 62,400, fifteen turns of the ring.
  std::string text = "x,y,t\n";
  for (int x = 0; x < 40; ++x) text += std::to_string(x) + ",0,0\n";
  const Swept s(text);
  FlowSweep sweep(s.grid, s.graph);
  sweep.run({39, 0}, 0);
  double expected = 0.0;
  for (int x = 39; x >= 0; --x) {
    EXPECT_EQ(sweep.costToCell(s.grid.indexOf({x, 0})), expected) << "x = " << x;
    expected += testing::kAgainstAxis;
  }
  EXPECT_EQ(sweep.settledCount(), 40u);
}

TEST(FlowSweep, BlockedAndCutOffCellsAreUnreached) {
  // (1,0) is blocked and splits the row; (3,0) is rock.
  const Swept s("h\n0,0,0\n1,0,1\n2,0,0\n4,0,0\n");
  FlowSweep sweep(s.grid, s.graph);
  sweep.run({0, 0}, 0);
  EXPECT_EQ(sweep.costToCell(s.grid.indexOf({0, 0})), 0.0);
  for (const int x : {1, 2, 3, 4}) EXPECT_EQ(sweep.costToCell(s.grid.indexOf({x, 0})), FlowSweep::kUnreached) << x;
  EXPECT_EQ(sweep.settledCount(), 1u);
}

TEST(FlowSweep, AReusedSweepAnswersLikeAFreshOne) {
  // Starts in an order that leaves far-reaching runs before short ones, so
  // that anything a run fails to undo would show in the next.
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    testing::RandomPointsOptions options;
    options.width = 12;
    options.height = 9;
    options.blockedShare = 0.3;
    const Swept s(testing::randomPointsText(seed, options));
    FlowSweep reused(s.grid, s.graph);
    const std::size_t n = s.grid.openPoints().size();
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t start = (k * 7) % n;
      FlowSweep fresh(s.grid, s.graph);
      ASSERT_EQ(costsFrom(reused, s.grid, start), costsFrom(fresh, s.grid, start))
          << "seed " << seed << " start " << start;
    }
  }
}

}  // namespace
}  // namespace quorvane
