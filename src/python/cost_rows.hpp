// CostRows: one source's answer to a cost question (its costs to the
// question's targets, or its nearest targets), on one worker thread. The one
// place the module asks the engine for costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "search/cost_engine.hpp"

namespace quorvane::python {

inline constexpr double kUnreachable = std::numeric_limits<double>::infinity();

// One per worker thread, over a CostModel of the fast engine that holds the
// question; every number is the one the command line writes for it.
class CostRows {
 public:
  explicit CostRows(const CostModel& model);

  // Fills row[j] (one entry per target) with the least cost from open point
  // `source` to target j: 0 from a point to itself, +inf when unreachable or
  // dearer than the question's maxCost.
  void costs(std::size_t source, std::span<double> row);

  // Fills `indices` and `costs` (the question's `nearest` entries each) with
  // the positions among the targets of the cheapest ones other than `source`
  // itself and their costs, cheapest first, ties by position; the rest, when
  // fewer are reachable, with -1 and +inf.
  void nearest(std::size_t source, std::span<std::int64_t> indices, std::span<double> costs);

 private:
  const CostModel& model_;
  std::unique_ptr<BlockCosts> engine_;
  std::vector<double> block_;  // the engine's answer, -1 for unreachable
  std::vector<std::size_t> chosen_;
};

}  // namespace quorvane::python
