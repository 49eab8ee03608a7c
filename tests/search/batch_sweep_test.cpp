// BatchSweep and BatchCosts: every lane of a batch equals its own sweep to
// the bit, whatever the order of the passes; every tactic of BatchCosts
// gives the rows of BlockCosts; batchOrder keeps neighbours together.
#include "search/batch_sweep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "search/batch_costs.hpp"
#include "search/batch_trial.hpp"
#include "search/cost_engine.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_graph.hpp"
#include "support/random_points.hpp"
#include "support/step_prices.hpp"
#include "system/thread_clock.hpp"

namespace quorvane {
namespace {

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Two drifts joined at both ends, flowing round in a loop, with a dead-end
// spur against the flow and a separate cell no path reaches: paths that
// run against any one order, and unreachable lanes.
std::string loopDriftText() {
  std::string text = "x,y,t\n";
  for (int x = 0; x < 30; ++x) text += std::to_string(x) + ",0,0\n" + std::to_string(x) + ",2,180\n";
  text += "0,1,-90\n29,1,90\n";
  for (int y = 3; y < 9; ++y) text += "12," + std::to_string(y) + ",-90\n";
  text += "40,8,0\n";
  return text;
}

std::vector<std::string> gridTexts() {
  std::vector<std::string> texts{loopDriftText()};
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    texts.push_back(testing::randomPointsText(seed, testing::variedOptions(seed)));
  }
  testing::RandomPointsOptions wide;  // more nodes than one batch has lanes
  wide.width = 14;
  wide.height = 9;
  texts.push_back(testing::randomPointsText(99, wide));
  return texts;
}

// Checks every lane of one batch from `sources` against a sweep from it.
void expectLanesMatchSweeps(const DenseGrid& grid, const StepGraph& graph, BatchSweep& batch,
                            std::span<const StepGraph::NodeId> sources, std::span<const StepGraph::NodeId> order,
                            const std::string& what) {
  FlowSweep sweep(grid, graph);
  batch.run(sources, order);
  for (std::size_t lane = 0; lane < sources.size(); ++lane) {
    sweep.run(grid.pointAt(graph.cellOf(sources[lane])), grid.openAngles()[0]);
    // The source's own flow prices its moves through the graph, not through
    // the angle passed here, which only matters outside the rectangle.
    for (StepGraph::NodeId node = 0; node < graph.nodeCount(); ++node) {
      ASSERT_EQ(bits(batch.costTo(lane, node)), bits(sweep.costTo(node)))
          << what << "\nlane " << lane << " source node " << sources[lane] << " node " << node;
    }
  }
}

// Every node as a source, kLanes at a time, in three orders: the sweep's own
// from one source of the batch, node order, and node order reversed.
TEST(BatchSweep, EveryLaneEqualsItsOwnSweepToTheBitInAnyOrder) {
  for (const std::string& text : gridTexts()) {
    const PointsFile points = parsePointsText(text, "b.csv");
    const DenseGrid grid(points);
    for (const StepPrices& prices : {StepPrices(), testing::chosenPrices()[2], testing::chosenPrices()[7]}) {
      const StepGraph graph(grid, prices);
      const std::size_t nodes = graph.nodeCount();
      if (nodes == 0) continue;
      BatchSweep batch(graph);
      FlowSweep orderSweep(grid, graph);
      std::vector<StepGraph::NodeId> forwards(nodes);
      std::iota(forwards.begin(), forwards.end(), StepGraph::NodeId{0});
      const std::vector<StepGraph::NodeId> backwards(forwards.rbegin(), forwards.rend());
      for (std::size_t first = 0; first < nodes; first += BatchSweep::kLanes) {
        const std::span<const StepGraph::NodeId> sources =
            std::span(forwards).subspan(first, std::min(BatchSweep::kLanes, nodes - first));
        orderSweep.run(grid.pointAt(graph.cellOf(sources[sources.size() / 2])), 0);
        std::vector<StepGraph::NodeId> settled(orderSweep.settledNodes().begin(), orderSweep.settledNodes().end());
        for (StepGraph::NodeId node = 0; node < nodes; ++node) {
          if (orderSweep.costTo(node) == FlowSweep::kUnreached) settled.push_back(node);
        }
        expectLanesMatchSweeps(grid, graph, batch, sources, settled, text + "settle order");
        expectLanesMatchSweeps(grid, graph, batch, sources, forwards, text + "node order");
        expectLanesMatchSweeps(grid, graph, batch, sources, backwards, text + "reversed");
      }
    }
  }
}

TEST(BatchSweep, AFewLanesAndTheSameSourceTwice) {
  const PointsFile points = parsePointsText(loopDriftText(), "b.csv");
  const DenseGrid grid(points);
  const StepGraph graph(grid, StepPrices());
  BatchSweep batch(graph);
  std::vector<StepGraph::NodeId> order(graph.nodeCount());
  std::iota(order.begin(), order.end(), StepGraph::NodeId{0});
  const std::vector<StepGraph::NodeId> sources{5, 5, 61};
  expectLanesMatchSweeps(grid, graph, batch, sources, order, "three lanes");
  // The lone cell at (40, 8) reaches nothing and nothing reaches it.
  const StepGraph::NodeId lone = graph.nodeOf(grid.indexOf({40, 8}));
  const std::vector<StepGraph::NodeId> loneSource{lone};
  batch.run(loneSource, order);
  for (StepGraph::NodeId node = 0; node < graph.nodeCount(); ++node) {
    EXPECT_EQ(batch.costTo(0, node), node == lone ? 0.0 : BatchSweep::kUnreached) << node;
  }
}

// A run stopped before its labels were set up leaves the sweep whole for the next.
TEST(BatchSweep, ARunStoppedBeforeItsSetUpLeavesTheNextWhole) {
  const PointsFile points = parsePointsText(loopDriftText(), "b.csv");
  const DenseGrid grid(points);
  const StepGraph graph(grid, StepPrices());
  BatchSweep batch(graph);
  std::vector<StepGraph::NodeId> order(graph.nodeCount());
  std::iota(order.begin(), order.end(), StepGraph::NodeId{0});
  const std::vector<StepGraph::NodeId> sources{3, 40, 61};
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(batch.run(sources, order, &stop));
  expectLanesMatchSweeps(grid, graph, batch, sources, order, "after a stopped first run");
  EXPECT_FALSE(batch.run(sources, order, &stop));  // stopped while the labels are cleared
  expectLanesMatchSweeps(grid, graph, batch, sources, order, "after a stopped later run");
}

// A deadline already past ends a run as a stop does, and says so; the next
// run, with the deadline cleared, is whole.
TEST(BatchSweep, ARunPastItsDeadlineEndsAndSaysSoAndTheNextIsWhole) {
  const PointsFile points = parsePointsText(loopDriftText(), "b.csv");
  const DenseGrid grid(points);
  const StepGraph graph(grid, StepPrices());
  BatchSweep batch(graph);
  std::vector<StepGraph::NodeId> order(graph.nodeCount());
  std::iota(order.begin(), order.end(), StepGraph::NodeId{0});
  const std::vector<StepGraph::NodeId> sources{3, 40, 61};
  const std::atomic<bool> unset{false};
  ASSERT_TRUE(batch.warmUp(unset));
  batch.setDeadline(ThreadCpuClock::now() - std::chrono::seconds(1));
  EXPECT_FALSE(batch.run(sources, order, &unset));
  EXPECT_TRUE(batch.overran());
  batch.setDeadline(std::nullopt);
  EXPECT_FALSE(batch.overran());
  expectLanesMatchSweeps(grid, graph, batch, sources, order, "after a run past its deadline");
  batch.setDeadline(ThreadCpuClock::now() + std::chrono::hours(1));
  expectLanesMatchSweeps(grid, graph, batch, sources, order, "within its deadline");
  EXPECT_FALSE(batch.overran());
}

// The rows of all open points through BlockCosts, one by one.
std::vector<double> blockRows(const CostModel& model, double noAnswer) {
  const auto block = makeBlockCosts(model);
  const std::size_t rows = model.grid().openPoints().size();
  const std::size_t columns = model.question().targets.size();
  std::vector<double> all(rows * columns);
  const std::atomic<bool> noStop{false};
  for (std::size_t i = 0; i < rows; ++i)
    block->compute(i, std::span(all).subspan(i * columns, columns), noStop, noAnswer);
  return all;
}

// The same rows through BatchCosts, in batchOrder's batches.
std::vector<double> batchRows(const CostModel& model, BatchCosts::Tactic tactic, double noAnswer,
                              std::shared_ptr<BatchTrial> trial = nullptr) {
  BatchCosts costs(model, std::move(trial));
  costs.useTactic(tactic);
  const std::size_t rows = model.grid().openPoints().size();
  const std::size_t columns = model.question().targets.size();
  std::vector<double> all(rows * columns, 12345.0);
  std::vector<std::size_t> sources(rows);
  std::iota(sources.begin(), sources.end(), std::size_t{0});
  const std::vector<std::size_t> order = batchOrder(model, sources);
  std::vector<std::span<double>> out;
  for (std::size_t first = 0; first < rows; first += BatchCosts::kBatch) {
    const std::size_t count = std::min(BatchCosts::kBatch, rows - first);
    const std::span<const std::size_t> batch = std::span(order).subspan(first, count);
    out.clear();
    for (const std::size_t i : batch) out.push_back(std::span(all).subspan(i * columns, columns));
    costs.compute(batch, out, noAnswer);
  }
  return all;
}

// All pairs, chosen targets (repeated, outside the rectangle), a cut-off
// and a nearest question, with -1 and +inf for no answer: every tactic
// gives BlockCosts' rows to the bit, sources outside the rectangle included.
TEST(BatchCosts, EveryTacticGivesTheRowsOfBlockCosts) {
  const double infinity = std::numeric_limits<double>::infinity();
  for (const std::string& text : gridTexts()) {
    const PointsFile points = parsePointsText(text, "b.csv");
    const DenseGrid grid(points);
    const std::size_t open = grid.openPoints().size();
    std::vector<CostQuestion> questions(4, CostQuestion::allPairs(grid));
    questions[1].targets = {open - 1, 0, open / 2, 0};
    questions[2].maxCost = 1700.0;
    questions[3].nearest = 2;
    for (const CostQuestion& question : questions) {
      const CostModel model(grid, Engine::kFast, question, StepPrices());
      for (const double noAnswer : {-1.0, infinity}) {
        const std::vector<double> expected = blockRows(model, noAnswer);
        for (const auto tactic :
             {BatchCosts::Tactic::kOneByOne, BatchCosts::Tactic::kBatched, BatchCosts::Tactic::kMeasured}) {
          const std::vector<double> got = batchRows(model, tactic, noAnswer);
          ASSERT_EQ(got.size(), expected.size());
          for (std::size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(bits(got[k]), bits(expected[k]))
                << text << " tactic " << static_cast<int>(tactic) << " targets " << question.targets.size()
                << " maxCost " << question.maxCost << " nearest " << question.nearest << " entry " << k;
          }
        }
      }
    }
  }
}

// The measured choice on grids of several batches, its trial won by the
// batches or by the sweeps (their times stood in for, whatever the
// machine), by every worker's trial or only some (the trial shared by two
// objects, one of them alone deciding it): the rows of BlockCosts to the
// bit, each object's trial counted as the times say.
TEST(BatchCosts, TheMeasuredChoiceGivesTheRowsOfBlockCostsWhicheverWayItsTrialGoes) {
  testing::RandomPointsOptions options;
  options.width = 24;
  options.height = 20;
  options.blockedShare = 0.2;
  const PointsFile points = parsePointsText(testing::randomPointsText(17, options), "b.csv");
  const DenseGrid grid(points);
  ASSERT_GE(grid.openPoints().size(), 6 * BatchCosts::kBatch);  // a warm-up, a trial and batches after
  const CostModel model(grid, Engine::kFast, CostQuestion::allPairs(grid), StepPrices());
  const std::vector<double> expected = blockRows(model, -1.0);
  struct Case {
    const char* what;
    BatchTrial::FakeSeconds seconds;
    BatchTrial::Verdict verdict;
  };
  for (const Case& c : {Case{"batches win", {1.0, 0.5}, BatchTrial::Verdict::kBatches},
                        Case{"sweeps win", {1.0, 0.95}, BatchTrial::Verdict::kSweeps}}) {
    const auto trial = std::make_shared<BatchTrial>(c.seconds);
    const std::uint64_t byBatches = BatchTrial::trialsWonByBatches();
    const std::uint64_t bySweeps = BatchTrial::trialsWonBySweeps();
    for (int worker = 0; worker < 2; ++worker) {
      const std::vector<double> got = batchRows(model, BatchCosts::Tactic::kMeasured, -1.0, trial);
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(bits(got[k]), bits(expected[k])) << c.what << " entry " << k;
    }
    EXPECT_EQ(trial->verdict(), c.verdict) << c.what;
    const bool won = c.verdict == BatchTrial::Verdict::kBatches;
    EXPECT_EQ(BatchTrial::trialsWonByBatches() - byBatches, won ? 2u : 0u) << c.what;
    EXPECT_EQ(BatchTrial::trialsWonBySweeps() - bySweeps, won ? 0u : 2u) << c.what;
  }
}

// With the stop flag set, every way of computing a batch of a large grid
// ends early and says so, and the same object's next batch, without the
// flag, gives BlockCosts' rows to the bit.
TEST(BatchCosts, AStoppedBatchSaysSoAndTheNextIsWhole) {
  testing::RandomPointsOptions options;
  options.width = 100;
  options.height = 100;
  options.blockedShare = 0.1;
  const PointsFile points = parsePointsText(testing::randomPointsText(5, options), "b.csv");
  const DenseGrid grid(points);
  const CostModel model(grid, Engine::kFast, CostQuestion::allPairs(grid), StepPrices());
  const std::size_t open = grid.openPoints().size();
  std::vector<std::size_t> batch(BatchCosts::kBatch);
  for (std::size_t k = 0; k < batch.size(); ++k) batch[k] = k * open / batch.size();
  const std::atomic<bool> stop{true};
  const std::atomic<bool> unset{false};

  std::vector<double> expected(batch.size() * open);
  const auto block = makeBlockCosts(model);
  std::vector<double> scratch(open);
  EXPECT_FALSE(block->compute(batch[0], scratch, stop));
  for (std::size_t k = 0; k < batch.size(); ++k) {
    ASSERT_TRUE(block->compute(batch[k], std::span(expected).subspan(k * open, open), unset));
  }
  for (const auto tactic :
       {BatchCosts::Tactic::kOneByOne, BatchCosts::Tactic::kBatched, BatchCosts::Tactic::kMeasured}) {
    SCOPED_TRACE("tactic " + std::to_string(static_cast<int>(tactic)));
    BatchCosts costs(model);
    costs.useTactic(tactic);
    std::vector<double> got(batch.size() * open, 12345.0);
    std::vector<std::span<double>> rows;
    for (std::size_t k = 0; k < batch.size(); ++k) rows.push_back(std::span(got).subspan(k * open, open));
    EXPECT_FALSE(costs.compute(batch, rows, -1.0, &stop));
    EXPECT_TRUE(costs.compute(batch, rows, -1.0, &unset));
    for (std::size_t k = 0; k < got.size(); ++k) ASSERT_EQ(bits(got[k]), bits(expected[k])) << "entry " << k;
  }
}

TEST(BatchCosts, BatchOrderWalksADriftInOrderAndPutsOutsideSourcesLast) {
  // A drift along y = 0 listed backwards, a point outside the rectangle
  // listed first, and a second drift along y = 2.
  std::string text = "x,y,t\n-1,-1,0\n";
  for (int x = 9; x >= 0; --x) text += std::to_string(x) + ",0,0\n" + std::to_string(x) + ",2,0\n";
  const PointsFile points = parsePointsText(text, "b.csv");
  const DenseGrid grid(points);
  const CostModel model(grid, Engine::kFast);
  std::vector<std::size_t> sources(grid.openPoints().size());
  std::iota(sources.begin(), sources.end(), std::size_t{0});
  std::reverse(sources.begin(), sources.end());
  const std::vector<std::size_t> order = batchOrder(model, sources);

  std::vector<std::size_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 0; k < sorted.size(); ++k) ASSERT_EQ(sorted[k], k) << "not a permutation";
  EXPECT_FALSE(grid.inside(grid.openPoints()[sources[order.back()]]));
  // Each drift's ten cells come one after another, each next to the last.
  for (std::size_t k = 1; k + 1 < order.size(); ++k) {
    if (k == 10) continue;  // from one drift to the other
    const Point a = grid.openPoints()[sources[order[k - 1]]];
    const Point b = grid.openPoints()[sources[order[k]]];
    EXPECT_EQ(a.y, b.y) << k;
    EXPECT_EQ(std::abs(a.x - b.x), 1) << k;
  }
}

// Every batch once, and the first six, on which the tactic is tried, spread
// over the whole range rather than from one end of it.
TEST(BatchCosts, SpreadBatchesVisitsEachOnceTheFirstFewFarApart) {
  for (const std::size_t count : {0, 1, 2, 3, 6, 7, 32, 33, 73, 128, 1000}) {
    const std::vector<std::size_t> order = spreadBatches(count);
    std::vector<std::size_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> each(count);
    std::iota(each.begin(), each.end(), std::size_t{0});
    EXPECT_EQ(sorted, each) << count;
    if (count < 32) continue;
    for (std::size_t a = 0; a < 6; ++a) {
      for (std::size_t b = a + 1; b < 6; ++b) {
        const std::size_t gap = order[a] > order[b] ? order[a] - order[b] : order[b] - order[a];
        EXPECT_GE(gap, count / 16) << count << ": batches " << order[a] << " and " << order[b];
      }
    }
  }
}

// A batch's state is a double per lane for every node: beyond a few tens of
// megabytes the sources go one by one, whoever asks (the command line and
// the Python module share the rule).
TEST(BatchCosts, BatchesOnlyWhereTheirStateFits) {
  const auto modelOf = [](int side, std::size_t targets) {
    std::string text = "x,y,t\n";
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) text += std::to_string(x) + "," + std::to_string(y) + ",0\n";
    }
    const DenseGrid grid(parsePointsText(text, "open.csv"));
    std::vector<std::size_t> chosen(targets);
    std::iota(chosen.begin(), chosen.end(), std::size_t{0});
    return CostModel(grid, Engine::kFast, CostQuestion{chosen}, StepPrices());
  };
  EXPECT_TRUE(BatchCosts::stateFits(modelOf(100, 100)));
  EXPECT_TRUE(BatchCosts::stateFits(modelOf(500, 100)));   // 250,000 nodes: 64.0 MB
  EXPECT_FALSE(BatchCosts::stateFits(modelOf(520, 100)));  // 270,400 nodes: 69.2 MB
}

}  // namespace
}  // namespace quorvane
