// The fast and the reference cost engines.
#include "search/cost_engine.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "search/astar.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_cost.hpp"

namespace quorvane {

// Turns one source into a row of least costs to the question's targets, by either of two engines
// behind one interface. A CostModel comes first and prepares what its engine reads: a step graph
// with the node of each target, or a hash-map grid. makeBlockCosts then wraps that model by
// reference, so the model and the grid it refers to must outlive the result. chooseNearest works
// afterwards, on a finished row alone.
std::optional<Engine> engineFromName(std::string_view name) {
  if (name == "fast") return Engine::kFast;
  if (name == "reference") return Engine::kReference;
  return std::nullopt;
}

const char* engineName(Engine engine) { return engine == Engine::kFast ? "fast" : "reference"; }

CostQuestion CostQuestion::allPairs(const DenseGrid& grid) {
  CostQuestion question;
  question.targets.resize(grid.openPoints().size());
  for (std::size_t j = 0; j < question.targets.size(); ++j) question.targets[j] = j;
  return question;
}

CostModel::CostModel(const DenseGrid& grid, Engine engine, CostQuestion question, const StepPrices& prices,
                     const std::atomic<bool>* stop)
    : grid_(grid), engine_(engine), question_(std::move(question)), prices_(prices) {
  if (engine == Engine::kFast) {
    graph_.emplace(grid, prices, stop);
    targetNodes_.reserve(question_.targets.size());
    for (const std::size_t target : question_.targets) {
      const Point p = grid.openPoints()[target];
      // A target outside the rectangle keeps its place as kNoNode, so positions here still match
      // those in question_.targets.
      targetNodes_.push_back(grid.inside(p) ? graph_->nodeOf(grid.indexOf(p)) : StepGraph::kNoNode);
    }
    // Equal counts are not enough for answerRow's direct pass: targets {1, 0} over two nodes match
    // in number but would be answered in the wrong order.
    targetsAreNodes_ = targetNodes_.size() == graph_->nodeCount();
    for (std::size_t j = 0; targetsAreNodes_ && j < targetNodes_.size(); ++j) targetsAreNodes_ = targetNodes_[j] == j;
    if (question_.nearest > 0) {
      isTarget_.assign(graph_->nodeCount(), 0);
      for (const StepGraph::NodeId node : targetNodes_) {
        if (node != StepGraph::kNoNode) isTarget_[node] = 1;
      }
    }
  } else {
    cellMap_.emplace(buildCellMap<PointHash>(grid));
  }
}

namespace {

// The answer's value for a least cost: `noAnswer` for unreachable (-1) or beyond the limit.
double answerFor(double cost, double maxCost, double noAnswer) {
  // The lower test is needed because -1 would pass the upper one: with a limit of 10, a cost of -1
  // or 12 gives noAnswer and 10 stays 10.
  return cost >= 0.0 && cost <= maxCost ? cost : noAnswer;
}

}  // namespace

class FastBlockCosts final : public BlockCosts {
 public:
  explicit FastBlockCosts(const CostModel& model) : model_(model), sweep_(model.grid_, *model.graph_) {}

  bool compute(std::size_t source, std::span<double> costs, const std::atomic<bool>& stop, double noAnswer) override {
    const DenseGrid& grid = model_.grid_;
    const CostQuestion& question = model_.question_;
    const Point from = grid.openPoints()[source];
    SweepLimits limits;
    limits.maxCost = question.maxCost;
    limits.stop = &stop;
    if (question.nearest > 0) {
      limits.targetFlags = model_.isTarget_.data();
      // The source settles first and is not one of its own nearest.
      const bool sourceIsTarget = grid.inside(from) && model_.isTarget_[model_.graph_->nodeOf(grid.indexOf(from))];
      // With nearest 3 and a source that is itself a target, the sweep must settle 4 flagged nodes
      // to leave 3 others.
      limits.targetsWanted = question.nearest + (sourceIsTarget ? 1 : 0);
    }
    // Returning here leaves costs unwritten, since the row is filled only from a finished sweep.
    if (!sweep_.run(from, grid.openAngles()[source], limits)) return false;
    // The source's own node reads 0: its label is -0.0.
    const std::span<const double> labels = sweep_.labels();
    model_.answerRow(
        costs, [labels](StepGraph::NodeId node) { return std::fabs(labels[node]); }, noAnswer);
    // A source outside the rectangle has no node: only its own entries are 0.
    if (!grid.inside(from)) {
      // Repeated targets equal to the source are all set, and a negative maxCost still gives
      // noAnswer.
      for (std::size_t j = 0; j < costs.size(); ++j) {
        if (question.targets[j] == source) costs[j] = answerFor(0.0, question.maxCost, noAnswer);
      }
    }
    return true;
  }

 private:
  const CostModel& model_;
  FlowSweep sweep_;
};

class ReferenceBlockCosts final : public BlockCosts {
 public:
  explicit ReferenceBlockCosts(const CostModel& model) : model_(model) {}

  bool compute(std::size_t source, std::span<double> costs, const std::atomic<bool>& stop, double noAnswer) override {
    const DenseGrid& grid = model_.grid_;
    const CostQuestion& question = model_.question_;
    const std::vector<Point>& open = grid.openPoints();
    for (std::size_t j = 0; j < costs.size(); ++j) {
      // The flag is read between searches, so a false return may leave the entries before j
      // already filled.
      if (stop.load(std::memory_order_relaxed)) return false;
      const Point target = open[question.targets[j]];
      const SearchResult found =
          aStar(open[source], target, grid.maxX(), grid.maxY(), *model_.cellMap_, StepCost(grid, model_.prices_));
      costs[j] = answerFor(found.cost, question.maxCost, noAnswer);
    }
    return true;
  }

 private:
  const CostModel& model_;
};

// Unreachable entries must be negative here: +infinity as noAnswer would pass the filter as a
// reachable cost. Costs {5, -1, 2, 5} with k 2, and no target equal to the source, give {2, 0}.
void chooseNearest(std::span<const double> costs, const std::vector<std::size_t>& targets, std::size_t source,
                   std::size_t k, std::vector<std::size_t>& chosen) {
  chosen.clear();
  for (std::size_t j = 0; j < costs.size(); ++j) {
    if (costs[j] >= 0.0 && targets[j] != source) chosen.push_back(j);
  }
  const auto cheaper = [&costs](std::size_t a, std::size_t b) {
    return costs[a] < costs[b] || (costs[a] == costs[b] && a < b);
  };
  // Capping k keeps the sort's middle iterator in range and stops resize from adding false
  // positions of 0.
  const std::size_t kept = std::min(k, chosen.size());
  std::partial_sort(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(kept), chosen.end(), cheaper);
  chosen.resize(kept);
}

std::unique_ptr<BlockCosts> makeBlockCosts(const CostModel& model) {
  if (model.engine() == Engine::kFast) return std::make_unique<FastBlockCosts>(model);
  return std::make_unique<ReferenceBlockCosts>(model);
}

}  // namespace quorvane
