// CostRows: the answers of sources to a cost question (their costs to the
// question's targets, a batch of sources at a time, or one source's nearest
// targets), on one worker thread; and, for a matrix of many sources and few
// targets, ColumnCosts, the same answers a target's column at a time. The
// service through which the Python module asks for costs. Re-exports the
// cost model, the batches' order and ColumnCosts for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "search/batch_costs.hpp"
#include "search/column_costs.hpp"
#include "search/cost_engine.hpp"

namespace quorvane {

// One per worker thread, over a CostModel of the fast engine that holds the
// question; every number is the one the command line writes for it.
class CostRows {
 public:
  // In place of the results file's -1: no cost.
  static constexpr double kNoCost = std::numeric_limits<double>::infinity();

  // `trial`: the one the other workers of the query share (BatchTrial).
  explicit CostRows(const CostModel& model, std::shared_ptr<BatchTrial> trial = nullptr);

  // At most this many sources at a time for costs(); give it sources that
  // are neighbours (batchOrder()), for speed.
  static constexpr std::size_t kBatch = BatchCosts::kBatch;

  // Fills rows[i][j] (one entry per target) with the least cost from open
  // point sources[i] to target j: 0 from a point to itself, +inf when
  // unreachable or dearer than the question's maxCost.
  //
  // This and the others return false, the answer incomplete, when `stop`
  // was set part way: within a few thousand settled cells.
  bool costs(std::span<const std::size_t> sources, std::span<const std::span<double>> rows,
             const std::atomic<bool>& stop);

  // The same for one source, by one sweep.
  bool row(std::size_t source, std::span<double> costs, const std::atomic<bool>& stop);

  // Fills `indices` and `costs` (the question's `nearest` entries each) with
  // the positions among the targets of the cheapest ones other than `source`
  // itself and their costs, cheapest first, ties by position; the rest, when
  // fewer are reachable, with -1 and +inf.
  bool nearest(std::size_t source, std::span<std::int64_t> indices, std::span<double> costs,
               const std::atomic<bool>& stop);

  // The same from source `source`'s row of costs to the question's targets
  // (-1 where there is none), as ColumnCosts::Worker::answerRow gives it
  // with -1 for no answer; `chosen` is the caller's scratch list.
  static void nearestOfRow(const CostModel& model, std::span<const double> row, std::size_t source,
                           std::span<std::int64_t> indices, std::span<double> costs, std::vector<std::size_t>& chosen);

 private:
  const CostModel& model_;
  std::unique_ptr<BlockCosts> engine_;
  std::shared_ptr<BatchTrial> trial_;
  std::unique_ptr<BatchCosts> batch_;  // made by the first costs(): its buffers are large
  std::vector<double> block_;          // the engine's answer, -1 for unreachable
  std::vector<std::size_t> chosen_;
};

}  // namespace quorvane
