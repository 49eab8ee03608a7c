// FlowSweep: exact least costs on small grids, costs far beyond one turn of
// the bucket ring, and a sweep object reused for many sources.
#include "search/flow_sweep.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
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
std::vector<double> costsFrom(FlowSweep& sweep, const DenseGrid& grid, std::size_t source) {
  sweep.run(grid.openPoints()[source], grid.openAngles()[source]);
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
  // Sources in an order that leaves far-reaching runs before short ones, so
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
      const std::size_t source = (k * 7) % n;
      FlowSweep fresh(s.grid, s.graph);
      ASSERT_EQ(costsFrom(reused, s.grid, source), costsFrom(fresh, s.grid, source))
          << "seed " << seed << " source " << source;
    }
  }
}

// A stop flag set before the run: a large grid's run ends after a few
// thousand cells and says so, a small one's (fewer cells than a look at the
// flag needs) runs to its end. Either way, each tactic's next run without
// the flag answers as a fresh sweep does.
TEST(FlowSweep, AStoppedRunEndsEarlyAndTheNextRunIsWhole) {
  testing::RandomPointsOptions options;
  options.blockedShare = 0.1;
  options.outsidePoints = false;
  options.duplicates = false;
  for (const int side : {120, 20}) {
    options.width = side;
    options.height = side;
    const Swept s(testing::randomPointsText(7, options));
    const std::size_t source = s.grid.openPoints().size() / 2;
    const Point from = s.grid.openPoints()[source];
    const std::int32_t flow = s.grid.openAngles()[source];
    FlowSweep fresh(s.grid, s.graph);
    const std::vector<double> whole = costsFrom(fresh, s.grid, source);
    const std::size_t reached = fresh.settledCount();
    const bool large = side == 120;
    ASSERT_EQ(large, reached > 2 * 4096) << "the grid sizes no longer test both cases";
    for (const auto tactic : {FlowSweep::Tactic::kBatched, FlowSweep::Tactic::kDirect, FlowSweep::Tactic::kMeasured}) {
      SCOPED_TRACE("side " + std::to_string(side) + ", tactic " + std::to_string(static_cast<int>(tactic)));
      FlowSweep sweep(s.grid, s.graph);
      sweep.useTactic(tactic);
      const std::atomic<bool> stop{true};
      SweepLimits limits;
      limits.stop = &stop;
      EXPECT_EQ(sweep.run(from, flow, limits), !large);
      if (large) {
        EXPECT_LT(sweep.settledCount(), reached / 2);
      }
      EXPECT_EQ(costsFrom(sweep, s.grid, source), whole);
      const std::atomic<bool> unset{false};
      limits.stop = &unset;
      EXPECT_TRUE(sweep.run(from, flow, limits));
      EXPECT_EQ(sweep.settledCount(), reached);
    }
  }
}

// The batched and the direct way of queueing lowered labels settle the same
// nodes with the same costs, to the bit, with and without limits, from
// sources inside and outside the rectangle, on random flows and on drifts
// whose flow runs along them (where the measured choice takes the direct way).
TEST(FlowSweep, BothTacticsGiveTheSameCostsToTheBit) {
  std::vector<std::string> grids;
  for (std::uint32_t seed = 1; seed <= 12; ++seed)
    grids.push_back(testing::randomPointsText(seed, testing::variedOptions(seed)));
  std::string drift = "x,y,t\n";  // an east drift with a return drift one row up, flowing west
  for (int x = 0; x < 30; ++x) drift += std::to_string(x) + ",0,0\n" + std::to_string(x) + ",2,180\n";
  drift += "0,1,-90\n29,1,90\n";
  grids.push_back(drift);
  std::vector<std::uint8_t> everyOther;
  const struct {
    const char* what;
    double maxCost;
    std::size_t targetsWanted;
  } limitCases[] = {
      {"no limit", FlowSweep::kUnreached, 0}, {"a cut-off", 6.5, 0}, {"three targets", FlowSweep::kUnreached, 3}};
  for (const std::string& text : grids) {
    const Swept s(text);
    everyOther.assign(s.graph.nodeCount(), 0);
    for (std::size_t node = 0; node < everyOther.size(); node += 2) everyOther[node] = 1;
    FlowSweep batched(s.grid, s.graph);
    FlowSweep direct(s.grid, s.graph);
    batched.useTactic(FlowSweep::Tactic::kBatched);
    direct.useTactic(FlowSweep::Tactic::kDirect);
    for (const auto& c : limitCases) {
      SweepLimits limits;
      limits.maxCost = c.maxCost;
      limits.targetFlags = c.targetsWanted > 0 ? everyOther.data() : nullptr;
      limits.targetsWanted = c.targetsWanted;
      for (std::size_t source = 0; source < s.grid.openPoints().size(); ++source) {
        const Point from = s.grid.openPoints()[source];
        batched.run(from, s.grid.openAngles()[source], limits);
        direct.run(from, s.grid.openAngles()[source], limits);
        ASSERT_EQ(batched.settledCount(), direct.settledCount()) << text << c.what << " source " << source;
        for (std::size_t cell = 0; cell < s.grid.cellCount(); ++cell) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(batched.costToCell(cell)),
                    std::bit_cast<std::uint64_t>(direct.costToCell(cell)))
              << text << c.what << " source " << source << " cell " << cell;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
