// StepGraph: compact numbering of the open cells, each node's moves and their
// prices, and the moves that a cheaper two-move detour makes unnecessary.
#include "search/step_graph.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <span>
#include <string>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "support/random_points.hpp"
#include "support/step_prices.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using namespace quorvane::testing;  // the step prices

struct Built {
  PointsFile points;
  DenseGrid grid;
  StepGraph graph;
  explicit Built(const std::string& text, const StepPrices& prices = StepPrices())
      : points(parsePointsText(text, "g.csv")), grid(points), graph(grid, prices) {}

  StepGraph::NodeId node(Point p) const { return graph.nodeOf(grid.indexOf(p)); }
  // The moves out of `from`, as target point -> price.
  std::map<std::pair<int, int>, double> movesFrom(Point from) const {
    std::map<std::pair<int, int>, double> moves;
    for (const StepGraph::PackedMove move : graph.movesFrom(node(from))) {
      const Point to = grid.pointAt(graph.cellOf(StepGraph::targetOf(move)));
      moves[{to.x, to.y}] = graph.priceOf(move);
    }
    return moves;
  }
};

using Moves = std::map<std::pair<int, int>, double>;

TEST(StepGraph, NumbersOnlyOpenCellsRowByRow) {
  // Row y = 0: (0,0) open, (1,0) blocked, (2,0) rock; row y = 1: (0,1), (2,1) open.
  const Built b("h\n2,1,0\n0,0,0\n1,0,1\n0,1,90\n");
  ASSERT_EQ(b.graph.nodeCount(), 3u);
  EXPECT_EQ(b.node({0, 0}), 0u);
  EXPECT_EQ(b.node({0, 1}), 1u);
  EXPECT_EQ(b.node({2, 1}), 2u);
  EXPECT_EQ(b.node({1, 0}), StepGraph::kNoNode);  // listed as blocked
  EXPECT_EQ(b.node({2, 0}), StepGraph::kNoNode);  // not listed: rock
  for (StepGraph::NodeId n = 0; n < b.graph.nodeCount(); ++n) EXPECT_EQ(b.graph.nodeOf(b.graph.cellOf(n)), n);
}

TEST(StepGraph, MovesLeadOnlyToOpenCellsInsideTheRectangle) {
  // A drift along x with flow 0; (1,1) is rock, (2,1) blocked, (-1,0) outside.
  const Built b("h\n-1,0,0\n0,0,0\n1,0,0\n2,0,0\n0,1,0\n2,1,1\n");
  // North-west (2263) from (1,0) is left out: west then north costs 1603.
  EXPECT_EQ(b.movesFrom({1, 0}), (Moves{{{0, 0}, kAgainstAxis}, {{2, 0}, kAlongAxis}}));
  EXPECT_EQ(b.movesFrom({0, 0}), (Moves{{{1, 0}, kAlongAxis}, {{0, 1}, kAcrossAxis}}));
  EXPECT_EQ(b.movesFrom({2, 0}), (Moves{{{1, 0}, kAgainstAxis}}));
}

TEST(StepGraph, DropsAMoveThatTwoCheaperMovesReplace) {
  // From (1,1) with flow 0: west (1600) and south-west (2263) are against
  // the flow, but south (across, 2.83) and then west or north-west from
  // (1,0), whose flow is 180, cost a few units. Only the move south is kept.
  const Built b("h\n0,0,0\n1,0,180\n0,1,0\n1,1,0\n");
  EXPECT_EQ(b.movesFrom({1, 1}), (Moves{{{1, 0}, kAcrossAxis}}));
  // From (1,0), north (across, 2.83) loses to west then north-east (2.41).
  EXPECT_EQ(b.movesFrom({1, 0}), (Moves{{{0, 0}, kAlongAxis}, {{0, 1}, kAlongDiag}}));
}

TEST(StepGraph, KeepsADearMoveWhenEveryDetourIsDearer) {
  // A single-file drift against its own flow: the only way west is the dear one.
  const Built b("h\n0,0,0\n1,0,0\n2,0,0\n");
  EXPECT_EQ(b.movesFrom({2, 0}), (Moves{{{1, 0}, kAgainstAxis}}));
  // Two lanes flowing east: going west costs 1600 whichever lane it starts in.
  const Built lanes("h\n0,0,0\n1,0,0\n0,1,0\n1,1,0\n");
  EXPECT_EQ(lanes.movesFrom({1, 1}).at({0, 1}), kAgainstAxis);
}

TEST(StepGraph, ChosenPricesPriceTheMovesAndDecideWhichAreLeftOut) {
  const struct {
    const char* what;
    const char* points;
    StepPrices prices;
    Point from;
    Moves expected;
  } cases[] = {
      {"a drift against its flow, at its own prices",
       "h\n0,0,0\n1,0,0\n2,0,0\n",
       StepPrices::fromAxis(2, 5, 7),
       {1, 0},
       Moves{{{0, 0}, 7.0}, {{2, 0}, 2.0}}},
      // The standard prices keep only the move south here (see above); with
      // every step at its length no detour is cheaper than a move.
      {"every step its length",
       "h\n0,0,0\n1,0,180\n0,1,0\n1,1,0\n",
       StepPrices::fromAxis(1, 1, 1),
       {1, 1},
       Moves{{{1, 0}, 1.0}, {{0, 1}, 1.0}, {{0, 0}, kSqrt2}}},
      // East with the flow (2800) loses to north across (1) then south-east
      // against (1.41); north-east with the flow (3960) to north then east,
      // both across (2). The standard prices keep all three.
      {"with the flow the dearest",
       "h\n0,0,0\n1,0,0\n0,1,90\n1,1,0\n",
       StepPrices::fromAxis(2800, 1, 1),
       {0, 0},
       Moves{{{0, 1}, 1.0}}},
      {"the same at the standard prices",
       "h\n0,0,0\n1,0,0\n0,1,90\n1,1,0\n",
       StepPrices(),
       {0, 0},
       Moves{{{1, 0}, kAlongAxis}, {{0, 1}, kAcrossAxis}, {{1, 1}, kAlongDiag}}},
  };
  for (const auto& c : cases) {
    const Built b(c.points, c.prices);
    EXPECT_EQ(b.movesFrom(c.from), c.expected) << c.what;
    EXPECT_EQ(b.graph.prices(), c.prices) << c.what;
  }
}

// The fixed slots and the moves past them together are exactly each node's
// moves, in order; every unused slot is the filler, a move back to the node
// itself at an infinite price, which can lower no label.
TEST(StepGraph, SlotsHoldEveryMoveAndOnlyHarmlessFillers) {
  const std::string grids[] = {
      "h\n0,0,0\n",                                // one cell: no moves, every slot a filler
      "h\n0,0,0\n1,0,0\n2,0,0\n",                  // a drift: one or two moves a node
      randomPointsText(7, RandomPointsOptions{}),  // a quarter rock
      randomPointsText(3, RandomPointsOptions{.width = 9, .height = 7, .blockedShare = 0.0}),  // open: up to eight
  };
  std::size_t pastTheSlots = 0;
  for (const std::string& text : grids) {
    const Built b(text);
    const StepGraph& g = b.graph;
    for (StepGraph::NodeId node = 0; node < g.nodeCount(); ++node) {
      const std::span<const StepGraph::PackedMove> moves = g.movesFrom(node);
      for (std::size_t k = 0; k < StepGraph::kSlots; ++k) {
        const StepGraph::PackedMove slot = g.slots()[StepGraph::kSlots * node + k];
        if (k < moves.size()) {
          EXPECT_EQ(slot, moves[k]) << text << " node " << node << " slot " << k;
        } else {
          EXPECT_EQ(StepGraph::targetOf(slot), node) << text << " node " << node << " slot " << k;
          EXPECT_EQ(g.priceOf(slot), std::numeric_limits<double>::infinity());
        }
      }
      // What the sweep reads past the slots is the rest of the node's moves.
      const std::size_t first = g.firstMove()[node] + StepGraph::kSlots;
      for (std::size_t m = first; m < g.firstMove()[node + 1]; ++m) {
        EXPECT_EQ(g.moves()[m], moves[m - g.firstMove()[node]]);
        ++pastTheSlots;
      }
    }
  }
  EXPECT_GT(pastTheSlots, 0u);  // the open grid has nodes with more moves than slots
}

// A large grid's graph takes a while to build: a stop request ends it.
TEST(StepGraph, BuildingEndsWithInterruptedOnceStopIsSet) {
  const PointsFile points = parsePointsText(
      randomPointsText(4, RandomPointsOptions{.width = 90, .height = 90, .blockedShare = 0.1}), "g.csv");
  const DenseGrid grid(points);
  const std::atomic<bool> stop{true};
  EXPECT_THROW(StepGraph(grid, StepPrices(), &stop), Interrupted);
  const std::atomic<bool> unset{false};
  EXPECT_EQ(StepGraph(grid, StepPrices(), &unset).nodeCount(), StepGraph(grid, StepPrices()).nodeCount());
}

}  // namespace
}  // namespace quorvane
