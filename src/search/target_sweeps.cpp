// One sweep per target over the reversed step graph, read off at the sources.
#include "search/target_sweeps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "grid/cell.hpp"
#include "search/step_cost.hpp"

namespace quorvane {

bool targetSweepsPay(std::size_t sources, std::size_t targets, std::size_t nearest) {
  // In doubles: the counts' products overflow no bound that matters here.
  const double S = static_cast<double>(sources);
  const double T = static_cast<double>(targets);
  const double share = nearest > 0 && nearest + 1 < targets ? static_cast<double>(nearest + 1) / T : 1.0;
  return targets > 0 && static_cast<double>(kTargetSweepMargin) * T < S * share;
}

TargetSweeps::TargetSweeps(const CostModel& model, std::span<const std::size_t> sources)
    : model_(model), reversed_(model.stepGraph().reversed()), sources_(sources.begin(), sources.end()) {
  const DenseGrid& grid = model.grid();
  const StepCost price(grid, model.prices());
  sourceNodes_.reserve(sources_.size());
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const Point from = grid.openPoints()[sources_[i]];
    if (grid.inside(from)) {
      sourceNodes_.push_back(reversed_.nodeOf(grid.indexOf(from)));
      continue;
    }
    sourceNodes_.push_back(StepGraph::kNoNode);
    for (const Point offset : kNeighbourOffsets) {
      const std::optional<Point> n = neighbourInside(from, offset, grid.maxX(), grid.maxY());
      if (!n) continue;
      const StepGraph::NodeId node = reversed_.nodeOf(grid.indexOf(*n));
      if (node == StepGraph::kNoNode) continue;
      entries_.push_back({i, node, price(from, *n, grid.openAngles()[sources_[i]])});
    }
  }
  // A path visits each node once, and may begin with a step from outside.
  const double steps = static_cast<double>(reversed_.nodeCount()) + 1;
  roundingShare_ = 4 * steps * 0x1p-53;
  sweepLimit_ = model.question().maxCost * (1 + 2 * roundingShare_);
}

TargetColumn::TargetColumn(const TargetSweeps& sweeps)
    : sweeps_(sweeps), sweep_(sweeps.model_.grid(), sweeps.reversed_), ownSweep_(makeBlockCosts(sweeps.model_)) {}

bool TargetColumn::compute(std::size_t j, std::span<double> column, const std::atomic<bool>& stop) {
  const CostModel& model = sweeps_.model_;
  const DenseGrid& grid = model.grid();
  const std::size_t target = model.question().targets[j];
  constexpr double kUnreached = FlowSweep::kUnreached;
  const Point to = grid.openPoints()[target];
  // Nothing moves onto a point outside the rectangle: only itself reaches it.
  if (!grid.inside(to)) {
    for (std::size_t i = 0; i < column.size(); ++i) column[i] = sweeps_.sources_[i] == target ? 0.0 : kUnreached;
    return true;
  }
  SweepLimits limits;
  limits.maxCost = sweeps_.sweepLimit_;
  limits.stop = &stop;
  if (!sweep_.runFrom(std::span<const Point>(&to, 1), limits)) return false;
  const std::span<const double> labels = sweep_.labels();
  const std::vector<StepGraph::NodeId>& nodes = sweeps_.sourceNodes_;
  for (std::size_t i = 0; i < column.size(); ++i) {
    // A settled label is minus its cost; an unreached one +infinity.
    column[i] = nodes[i] == StepGraph::kNoNode ? kUnreached : std::fabs(labels[nodes[i]]);
  }
  for (const TargetSweeps::Entry& entry : sweeps_.entries_) {
    column[entry.position] = std::min(column[entry.position], entry.price + std::fabs(labels[entry.node]));
  }
  return true;
}

bool TargetColumn::roundingMayDecide(std::size_t i, std::span<const double> row) {
  const CostQuestion& question = sweeps_.model_.question();
  const double share = sweeps_.roundingShare_;
  const double maxCost = question.maxCost;
  constexpr double kUnreached = FlowSweep::kUnreached;
  if (maxCost < kUnreached) {
    for (const double c : row) {
      if (c != kUnreached && c * (1 - share) <= maxCost && maxCost <= c * (1 + share)) return true;
    }
  }
  if (question.nearest == 0) return false;
  // The targets chooseNearest would look at, in its order: by cost, then
  // position. Only neighbours in that order can change places, and only
  // among the first nearest + 1.
  candidates_.clear();
  for (std::size_t j = 0; j < row.size(); ++j) {
    if (row[j] <= maxCost && row[j] != kUnreached && question.targets[j] != sweeps_.sources_[i]) {
      candidates_.push_back(j);
    }
  }
  // A target listed twice ties only with itself, so it does not count
  // towards the window: the window reaches nearest + 1 places past them.
  const auto byCost = [row](std::size_t a, std::size_t b) { return row[a] < row[b] || (row[a] == row[b] && a < b); };
  std::sort(candidates_.begin(), candidates_.end(), byCost);
  std::size_t boundaries = 0;
  for (std::size_t r = 0; r + 1 < candidates_.size() && boundaries < question.nearest; ++r) {
    const double a = row[candidates_[r]];
    const double b = row[candidates_[r + 1]];
    if (question.targets[candidates_[r]] == question.targets[candidates_[r + 1]]) continue;
    ++boundaries;
    if (b - a <= share * (a + b)) return true;
  }
  return false;
}

bool TargetColumn::answerRow(std::size_t i, std::span<double> row, const std::atomic<bool>& stop, double noAnswer) {
  if (roundingMayDecide(i, row)) {
    ++ownSweeps_;
    return ownSweep_->compute(sweeps_.sources_[i], row, stop, noAnswer);
  }
  const double maxCost = sweeps_.model_.question().maxCost;
  for (double& c : row) c = c <= maxCost && c != FlowSweep::kUnreached ? c : noAnswer;
  return true;
}

}  // namespace quorvane
