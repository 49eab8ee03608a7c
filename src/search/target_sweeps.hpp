// TargetSweeps: the costs from many sources to a few targets, by one sweep
// from each target over the reversed step graph instead of one per source.
#pragma once

#include <atomic>
#include <cstddef>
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
// order than a source's sweep does, fl(price + rest) step by step, so it may
// differ from that sweep's in the last bits (at most one rounding per step
// of the path in each, and both are least sums over the same kept moves);
// which pairs are reachable is the same.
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
};

// One per worker thread: its sweep's buffers, allocated once.
class TargetColumn {
 public:
  explicit TargetColumn(const TargetSweeps& sweeps);

  // Fills column[i] with the answer from source i to the question's target
  // `j`, as BlockCosts::compute answers it (0 from a point to itself,
  // `noAnswer` when unreachable or beyond the question's maxCost); the
  // question's `nearest` is left to the caller. False, the column
  // incomplete, once `stop` was set part way.
  bool compute(std::size_t j, std::span<double> column, const std::atomic<bool>& stop, double noAnswer);

 private:
  const TargetSweeps& sweeps_;
  FlowSweep sweep_;
};

}  // namespace quorvane
