// TargetSweeps: the costs from many sources to a few targets, by one sweep
// from each target over the reversed step graph instead of one per source.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "search/cost_engine.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_graph.hpp"

namespace quorvane {

// Whether sweeping from the targets pays for a question of `sources` rows of
// `targets` each, with `nearest` (0 for whole rows). A sweep from a target
// settles about every cell, as a sweep from a source with whole rows does;
// a source's sweep for its `nearest` targets stops once it has settled
// nearest + 1 of them, about (nearest + 1) / targets of the cells where the
// targets lie spread out. So the sources' sweeps cost about
// sources * min(1, (nearest + 1) / targets) whole sweeps, the targets'
// `targets` whole sweeps and the matrix, and the targets' are taken when
// they come to less than half:
//   kTargetSweepMargin * targets < sources * min(1, (nearest + 1) / targets).
// The same rule for the command line and the Python module.
inline constexpr std::size_t kTargetSweepMargin = 2;
bool targetSweepsPay(std::size_t sources, std::size_t targets, std::size_t nearest);

// A least cost summed from the target's end adds the steps in the other
// order than a source's sweep does, fl(price + rest) step by step. Both are
// least sums over the same kept moves (see kDetourMargin), each rounding at
// most once per step of its path, so for a path of at most N steps they
// differ by at most about 2 N 2^-53 of the cost; which pairs are reachable
// is the same. Where that difference could decide an answer (a cost within
// it of the cut-off, or two targets within it of each other among a
// source's nearest), the source's row is its own sweep's instead, so every
// answer the sources' sweeps give is given here too: the same pairs within
// the cut-off, the same nearest targets in the same order (ties by position).
//
// What every worker shares, built once: the reversed graph and where each
// source enters it.
class TargetSweeps {
 public:
  // The question of `model` (the fast engine) from the open points `sources`.
  TargetSweeps(const CostModel& model, std::span<const std::size_t> sources);

  const CostModel& model() const { return model_; }
  std::size_t sourceCount() const { return sources_.size(); }

 private:
  friend class TargetColumn;
  // A source outside the rectangle has no node; it enters the rectangle by
  // its moves, each priced as a source's sweep prices it.
  struct Entry {
    std::size_t position;  // among the sources
    StepGraph::NodeId node;
    double price;
  };

  const CostModel& model_;
  StepGraph reversed_;
  std::vector<std::size_t> sources_;
  std::vector<StepGraph::NodeId> sourceNodes_;  // kNoNode outside the rectangle
  std::vector<Entry> entries_;                  // of the sources outside, by position
  // The share of a cost by which the two ways' sums may differ: 4 N 2^-53
  // for paths of at most N steps, twice the bound above.
  double roundingShare_ = 0;
  // How far the targets' sweeps go: past the cut-off by that share, so that
  // every cost the rounding could bring within it is known.
  double sweepLimit_ = 0;
};

// One per worker thread: its sweeps' buffers, allocated once.
class TargetColumn {
 public:
  explicit TargetColumn(const TargetSweeps& sweeps);

  // Fills column[i] with the least cost from source i to the question's
  // target `j`, summed from the target's end: 0 from a point to itself,
  // +infinity where unreached, any cost beyond the question's cut-off still
  // there where the sweep settled it. False, the column incomplete, once
  // `stop` was set part way.
  bool compute(std::size_t j, std::span<double> column, const std::atomic<bool>& stop);

  // Turns source i's row (row[j] its cost to target j, from compute) into
  // the answers BlockCosts::compute gives: `noAnswer` where unreachable or
  // beyond the cut-off; the question's `nearest` is left to the caller. A row
  // whose answer the rounding could decide is its source's own sweep's. False,
  // the row incomplete, once `stop` was set part way.
  bool answerRow(std::size_t i, std::span<double> row, const std::atomic<bool>& stop, double noAnswer);

  // Rows answerRow() took from their sources' own sweeps.
  std::size_t ownSweeps() const { return ownSweeps_; }

 private:
  // Whether the rounding of `row` could decide which of its pairs are within
  // the cut-off, or which targets are source i's nearest and in what order.
  bool roundingMayDecide(std::size_t i, std::span<const double> row);

  const TargetSweeps& sweeps_;
  FlowSweep sweep_;
  std::unique_ptr<BlockCosts> ownSweep_;  // the sources' way, for the rows rounding may decide
  std::vector<std::size_t> candidates_;
  std::size_t ownSweeps_ = 0;
};

}  // namespace quorvane
