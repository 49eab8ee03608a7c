// ColumnCosts: a question's costs from many sources, one target's column at
// a time, each swept from the target's end: the way a matrix of many sources
// and few targets is filled. The engine behind it stays in src/search.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>

#include "search/cost_engine.hpp"

namespace quorvane {

class TargetSweeps;
class TargetColumn;

// What every worker shares, built once: the question of `model` (the fast
// engine) from the open points `sources`. The answers are those
// BlockCosts::compute gives, the same pairs within the cut-off and the same
// nearest targets (see TargetSweeps for how the rounding is settled).
class ColumnCosts {
 public:
  ColumnCosts(const CostModel& model, std::span<const std::size_t> sources);
  ~ColumnCosts();
  ColumnCosts(const ColumnCosts&) = delete;
  ColumnCosts& operator=(const ColumnCosts&) = delete;

  const CostModel& model() const;
  std::size_t sourceCount() const;

  // One per worker thread: its sweeps' buffers, allocated once.
  class Worker {
   public:
    explicit Worker(const ColumnCosts& costs);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Fills column[i] with the least cost from source i to the question's
    // target `j`: 0 from a point to itself, +infinity where unreached, a
    // cost beyond the cut-off still there where the sweep settled it. False,
    // the column incomplete, once `stop` was set part way.
    bool column(std::size_t j, std::span<double> column, const std::atomic<bool>& stop);
    // Turns source i's row (row[j] its cost to target j, from column()) into
    // the answers BlockCosts::compute gives, `noAnswer` where there is none;
    // the question's `nearest` is left to the caller. False, the row
    // incomplete, once `stop` was set part way.
    bool answerRow(std::size_t i, std::span<double> row, const std::atomic<bool>& stop, double noAnswer);

   private:
    std::unique_ptr<TargetColumn> column_;
  };

 private:
  std::unique_ptr<TargetSweeps> sweeps_;
};

}  // namespace quorvane
