// StepGraph: compact numbering of the open cells, each node's moves and their
// prices, and the moves that a cheaper two-move detour makes unnecessary.
#include "search/step_graph.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <random>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_cost.hpp"
#include "support/random_points.hpp"
#include "support/step_prices.hpp"
#include "support/test_grids.hpp"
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

// Every move of a graph as (from node, to node, price).
std::multiset<std::tuple<StepGraph::NodeId, StepGraph::NodeId, double>> movesOf(const StepGraph& g) {
  std::multiset<std::tuple<StepGraph::NodeId, StepGraph::NodeId, double>> moves;
  for (StepGraph::NodeId node = 0; node < g.nodeCount(); ++node) {
    for (std::size_t m = g.firstMove()[node]; m < g.firstMove()[node + 1]; ++m) {
      moves.emplace(node, StepGraph::targetOf(g.moves()[m]), g.priceOfMoveAt(m));
    }
  }
  return moves;
}

TEST(ReversedStepGraph, TurnsEveryMoveRoundAtItsPriceAndBackAgain) {
  for (std::uint32_t seed = 0; seed < 60; ++seed) {
    for (int way = 0; way < 3; ++way) {
      const PointsFile points = testing::variedGrid(seed, way);
      const DenseGrid grid(points);
      const StepPrices prices = seed % 2 == 0 ? StepPrices() : chosenPrices()[seed / 2 % chosenPrices().size()];
      const StepGraph forward(grid, prices);
      const StepGraph backward = forward.reversed();
      ASSERT_EQ(backward.nodeCount(), forward.nodeCount());
      EXPECT_EQ(backward.ownPrices(), way == 1);
      std::multiset<std::tuple<StepGraph::NodeId, StepGraph::NodeId, double>> turned;
      for (const auto& [from, to, price] : movesOf(forward)) turned.emplace(to, from, price);
      EXPECT_EQ(movesOf(backward), turned) << "seed " << seed << " way " << way;
      EXPECT_EQ(movesOf(backward.reversed()), movesOf(forward)) << "seed " << seed << " way " << way;
      // The slots hold the first moves and, past them, fillers at +infinity.
      for (StepGraph::NodeId node = 0; node < backward.nodeCount(); ++node) {
        const std::size_t count = backward.firstMove()[node + 1] - backward.firstMove()[node];
        for (std::size_t k = 0; k < StepGraph::kSlots; ++k) {
          const std::size_t s = StepGraph::kSlots * node + k;
          const bool filler = k >= count;
          EXPECT_EQ(backward.slots()[s], filler ? (node | (StepGraph::kNoPrice << StepGraph::kPriceShift))
                                                : backward.moves()[backward.firstMove()[node] + k]);
          if (way == 1) {
            EXPECT_EQ(backward.slotPrices()[s], filler ? std::numeric_limits<double>::infinity()
                                                       : backward.movePrices()[backward.firstMove()[node] + k]);
          }
        }
      }
    }
  }
}

// The least cost from every cell to `target` by a plain Dijkstra over all
// eight moves of every cell, each priced by StepCost and added onto the cost
// of the cell it enters: no step graph, nothing left out.
std::vector<double> backwardRelaxation(const DenseGrid& grid, const StepPrices& prices, Point target) {
  const StepCost price(grid, prices);
  std::vector<double> cost(grid.cellCount(), std::numeric_limits<double>::infinity());
  using Item = std::pair<double, std::size_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  cost[grid.indexOf(target)] = 0;
  queue.emplace(0.0, grid.indexOf(target));
  while (!queue.empty()) {
    const auto [here, cell] = queue.top();
    queue.pop();
    if (here != cost[cell]) continue;
    const Point to = grid.pointAt(cell);
    for (const Point offset : kNeighbourOffsets) {
      const std::optional<Point> from = neighbourInside(to, {-offset.x, -offset.y}, grid.maxX(), grid.maxY());
      if (!from || grid.values()[grid.indexOf(*from)] == kBlockedCell) continue;
      const std::size_t at = grid.indexOf(*from);
      const double through = price(*from, to, grid.values()[at]) + here;
      if (through < cost[at]) {
        cost[at] = through;
        queue.emplace(through, at);
      }
    }
  }
  return cost;
}

TEST(ReversedStepGraph, ASweepOverItGivesEveryCellsLeastCostToTheTarget) {
  std::size_t reachedFromElsewhere = 0;
  for (std::uint32_t seed = 0; seed < 80; ++seed) {
    for (int way = 0; way < 3; ++way) {
      const PointsFile points = testing::variedGrid(seed, way);
      const DenseGrid grid(points);
      const StepPrices prices = seed % 3 == 0 ? chosenPrices()[seed / 3 % chosenPrices().size()] : StepPrices();
      const StepGraph backward = StepGraph(grid, prices).reversed();
      FlowSweep sweep(grid, backward);
      for (StepGraph::NodeId target = 0; target < backward.nodeCount(); ++target) {
        const Point at = grid.pointAt(backward.cellOf(target));
        ASSERT_TRUE(sweep.runFrom(std::span<const Point>(&at, 1)));
        const std::vector<double> expected = backwardRelaxation(grid, prices, at);
        for (std::size_t cell = 0; cell < grid.cellCount(); ++cell) {
          ASSERT_EQ(sweep.costToCell(cell), expected[cell])
              << "seed " << seed << " way " << way << " from cell " << cell << " to node " << target;
          reachedFromElsewhere += cell != backward.cellOf(target) && expected[cell] < FlowSweep::kUnreached ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GT(reachedFromElsewhere, 10000u);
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
