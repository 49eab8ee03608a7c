// One sweep per target over the reversed step graph, read off at the sources.
#include "search/target_sweeps.hpp"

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
}

TargetColumn::TargetColumn(const TargetSweeps& sweeps)
    : sweeps_(sweeps), sweep_(sweeps.model_.grid(), sweeps.reversed_) {}

bool TargetColumn::compute(std::size_t j, std::span<double> column, const std::atomic<bool>& stop,
                           double noAnswer) {
  const CostModel& model = sweeps_.model_;
  const DenseGrid& grid = model.grid();
  const std::size_t target = model.question().targets[j];
  const double maxCost = model.question().maxCost;
  constexpr double kUnreached = FlowSweep::kUnreached;
  const auto answer = [maxCost, noAnswer](double c) { return c <= maxCost && c != kUnreached ? c : noAnswer; };
  const Point to = grid.openPoints()[target];
  // Nothing moves onto a point outside the rectangle: only itself reaches it.
  if (!grid.inside(to)) {
    for (std::size_t i = 0; i < column.size(); ++i) column[i] = sweeps_.sources_[i] == target ? answer(0.0) : noAnswer;
    return true;
  }
  SweepLimits limits;
  limits.maxCost = maxCost;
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
  for (double& c : column) c = answer(c);
  return true;
}

}  // namespace quorvane
