// Rows of costs a batch at a time, by batched label correction or one sweep
// per source, whichever is faster on the grid.
#include "search/batch_costs.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>

#include "system/thread_clock.hpp"

namespace quorvane {

bool BatchCosts::stateFits(const CostModel& model) {
  return stateFits(model.stepGraph().nodeCount(), model.question().targets.size());
}

bool BatchCosts::stateFits(std::uint64_t nodes, std::uint64_t targets) {
  constexpr std::uint64_t kStateBudget = std::uint64_t{64} << 20;
  constexpr std::uint64_t kLabelBytes = sizeof(double) * kBatch;
  return nodes * kLabelBytes + std::uint64_t{kBatch} * targets * sizeof(double) <= kStateBudget;
}
namespace {

std::atomic<std::uint64_t> stoppedBatches{0};

// False, for a batch that a stop ended part way, counted.
bool stoppedBatch() {
  stoppedBatches.fetch_add(1, std::memory_order_relaxed);
  return false;
}

}  // namespace

std::uint64_t BatchCosts::batchesStopped() { return stoppedBatches.load(std::memory_order_relaxed); }

BatchCosts::BatchCosts(const CostModel& model, std::shared_ptr<BatchTrial> trial)
    : model_(model), single_(makeBlockCosts(model)), trial_(trial ? std::move(trial) : std::make_shared<BatchTrial>()) {
  assert(model.engine() == Engine::kFast);
  sourceNodes_.reserve(kBatch);
}

bool BatchCosts::compute(std::span<const std::size_t> sources, std::span<const std::span<double>> rows, double noAnswer,
                         const std::atomic<bool>* stop) {
  assert(sources.size() <= kBatch && rows.size() == sources.size());
  const std::atomic<bool> neverStop{false};
  const std::atomic<bool>& stopFlag = stop != nullptr ? *stop : neverStop;
  const CostQuestion& question = model_.question();
  const bool limited = question.nearest > 0 || question.maxCost < FlowSweep::kUnreached;
  if (limited || tactic_ == Tactic::kOneByOne) return oneByOne(sources, rows, noAnswer, stopFlag);
  if (tactic_ == Tactic::kBatched) return batched(sources, rows, noAnswer, stopFlag);
  switch (step_) {
    case Step::kWarmSweeps:
      // Maps the sweep's buffers and lets it settle its own tactics (FlowSweep).
      if (!oneByOne(sources, rows, noAnswer, stopFlag)) return false;
      step_ = Step::kTrial;
      return true;
    case Step::kTrial:
      return trial(sources, rows, noAnswer, stopFlag);
    case Step::kFollow:
      break;
  }
  // Until a trial has ended, and while the trials favour the sweeps, one source at a time.
  if (trial_->verdict() == BatchTrial::Verdict::kBatches) return batched(sources, rows, noAnswer, stopFlag);
  return oneByOne(sources, rows, noAnswer, stopFlag);
}

bool BatchCosts::oneByOne(std::span<const std::size_t> sources, std::span<const std::span<double>> rows,
                          double noAnswer, const std::atomic<bool>& stop) {
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!single_->compute(sources[i], rows[i], stop, noAnswer)) return false;
  }
  return true;
}

bool BatchCosts::batched(std::span<const std::size_t> sources, std::span<const std::span<double>> rows, double noAnswer,
                         const std::atomic<bool>& stop) {
  const DenseGrid& grid = model_.grid();
  const StepGraph& graph = model_.stepGraph();
  // Sources outside the rectangle have no node: they take a sweep each.
  std::array<std::size_t, kBatch> rowOfLane{};
  sourceNodes_.clear();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Point from = grid.openPoints()[sources[i]];
    if (!grid.inside(from)) {
      if (!oneByOne(sources.subspan(i, 1), rows.subspan(i, 1), noAnswer, stop)) return stoppedBatch();
      continue;
    }
    rowOfLane[sourceNodes_.size()] = i;
    sourceNodes_.push_back(graph.nodeOf(grid.indexOf(from)));
  }
  if (sourceNodes_.empty()) return true;
  if (!batch_) {
    orderSweep_.emplace(grid, graph);
    batch_.emplace(graph);
    order_.reserve(graph.nodeCount());
  }
  if (!chooseOrder(sources[rowOfLane[sourceNodes_.size() / 2]], stop)) return stoppedBatch();
  if (!batch_->run(sourceNodes_, order_, &stop)) return batch_->overran() ? false : stoppedBatch();

  const BatchSweep& sweep = *batch_;
  if (model_.targetsAreNodes_) {
    // Every node in order: a tile of nodes at a time, whose labels stay in
    // the cache while each lane's row takes its stretch of them, instead of
    // going through all the labels once per lane. Batches run only without
    // a cut-off: every reached label is an answer.
    assert(model_.question().maxCost == FlowSweep::kUnreached);
    constexpr std::size_t kTile = 64;
    const std::size_t lanes = sourceNodes_.size();
    const std::size_t nodes = graph.nodeCount();
    for (std::size_t first = 0; first < nodes; first += kTile) {
      const std::size_t end = std::min(nodes, first + kTile);
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        double* const row = rows[rowOfLane[lane]].data();
        for (std::size_t node = first; node < end; ++node) {
          const double label = sweep.labelsOf(static_cast<StepGraph::NodeId>(node))[lane];
          row[node] = label != BatchSweep::kUnreached ? label : noAnswer;
        }
      }
    }
    return true;
  }
  for (std::size_t lane = 0; lane < sourceNodes_.size(); ++lane) {
    model_.answerRow(
        rows[rowOfLane[lane]], [&sweep, lane](StepGraph::NodeId node) { return sweep.costTo(lane, node); }, noAnswer);
  }
  return true;
}

bool BatchCosts::trial(std::span<const std::size_t> sources, std::span<const std::span<double>> rows, double noAnswer,
                       const std::atomic<bool>& stop) {
  // Processor time: a thread on a busy machine is sometimes kept waiting for
  // longer than a few sweeps take.
  const auto sweepsBegan = ThreadCpuClock::now();
  if (!oneByOne(sources, rows, noAnswer, stop)) return false;
  const std::chrono::duration<double> sweepsTook = ThreadCpuClock::now() - sweepsBegan;
  const std::optional<BatchTrial::FakeSeconds> fake = trial_->fake();
  const double sweepSeconds = fake ? fake->sweep : sweepsTook.count() / static_cast<double>(sources.size());
  if (!batch_) {
    orderSweep_.emplace(model_.grid(), model_.stepGraph());
    batch_.emplace(model_.stepGraph());
    order_.reserve(model_.stepGraph().nodeCount());
  }
  // The batch's memory mapped before its clock starts, the order sweep's
  // too by a first sweep.
  if (!batch_->warmUp(stop)) return stoppedBatch();
  const DenseGrid& grid = model_.grid();
  const auto inside = std::find_if(sources.begin(), sources.end(),
                                   [&grid](std::size_t source) { return grid.inside(grid.openPoints()[source]); });
  if (inside != sources.end() && !chooseOrder(*inside, stop)) return stoppedBatch();
  // The same sources as a batch, into the same rows (the same numbers),
  // given the time it may take to win.
  const auto batchBegan = ThreadCpuClock::now();
  if (!fake) {
    const std::chrono::duration<double> allowance(BatchTrial::batchAllowance(sweepSeconds, sources.size()));
    batch_->setDeadline(batchBegan + std::chrono::duration_cast<ThreadCpuClock::duration>(allowance));
  }
  const bool done = batched(sources, rows, noAnswer, stop);
  const std::chrono::duration<double> batchTook = ThreadCpuClock::now() - batchBegan;
  const bool overran = batch_->overran();
  batch_->setDeadline(std::nullopt);
  if (!done && !overran) return false;  // stopped: the trial records nothing, and is run again
  const double batchSeconds = fake ? fake->batch : batchTook.count() / static_cast<double>(sources.size());
  trial_->record(sweepSeconds, done ? std::optional<double>(batchSeconds) : std::nullopt);
  step_ = Step::kFollow;
  return true;
}

bool BatchCosts::chooseOrder(std::size_t source, const std::atomic<bool>& stop) {
  const DenseGrid& grid = model_.grid();
  SweepLimits limits;
  limits.stop = &stop;
  if (!orderSweep_->run(grid.openPoints()[source], grid.openAngles()[source], limits)) return false;
  const std::span<const StepGraph::NodeId> settled = orderSweep_->settledNodes();
  order_.assign(settled.begin(), settled.end());
  const auto nodes = static_cast<StepGraph::NodeId>(model_.stepGraph().nodeCount());
  for (StepGraph::NodeId node = 0; node < nodes; ++node) {
    if (orderSweep_->costTo(node) == FlowSweep::kUnreached) order_.push_back(node);
  }
  return true;
}

std::vector<std::size_t> batchOrder(const CostModel& model, std::span<const std::size_t> sources) {
  const StepGraph& graph = model.stepGraph();
  const DenseGrid& grid = model.grid();
  const std::size_t nodes = graph.nodeCount();
  constexpr auto kUnranked = ~std::size_t{0};
  std::vector<std::size_t> rank(nodes, kUnranked);
  std::vector<StepGraph::NodeId> stack;
  std::size_t next = 0;
  for (StepGraph::NodeId root = 0; root < nodes; ++root) {
    if (rank[root] != kUnranked) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      const StepGraph::NodeId node = stack.back();
      stack.pop_back();
      if (rank[node] != kUnranked) continue;
      rank[node] = next++;
      for (const StepGraph::PackedMove move : graph.movesFrom(node)) {
        if (rank[StepGraph::targetOf(move)] == kUnranked) stack.push_back(StepGraph::targetOf(move));
      }
    }
  }
  std::vector<std::size_t> key(sources.size(), nodes);  // outside the rectangle: after every node
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Point p = grid.openPoints()[sources[i]];
    if (grid.inside(p)) key[i] = rank[graph.nodeOf(grid.indexOf(p))];
  }
  std::vector<std::size_t> positions(sources.size());
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  std::stable_sort(positions.begin(), positions.end(),
                   [&key](std::size_t a, std::size_t b) { return key[a] < key[b]; });
  return positions;
}

std::vector<std::size_t> spreadBatches(std::size_t count) {
  // Counting with the bits reversed halves the gaps at each power of two:
  // 0, then the middle, then the quarters, and so on.
  unsigned bits = 0;
  while ((std::size_t{1} << bits) < count) ++bits;
  std::vector<std::size_t> order;
  order.reserve(count);
  for (std::size_t k = 0; k < (std::size_t{1} << bits); ++k) {
    std::size_t reversed = 0;
    for (unsigned bit = 0; bit < bits; ++bit) reversed |= ((k >> bit) & 1u) << (bits - 1 - bit);
    if (reversed < count) order.push_back(reversed);
  }
  return order;
}

}  // namespace quorvane
