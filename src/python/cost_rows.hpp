// CostRows: the least costs from one source to a list of targets, on one
// worker thread. The one place the module asks the engine for costs.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "search/cost_engine.hpp"

namespace quorvane::python {

inline constexpr double kUnreachable = std::numeric_limits<double>::infinity();

// One per worker thread. Each row is one sweep of the command line's fast
// engine from the source to every open point, of which the targets are then
// picked, so every number is the one the command line writes.
class CostRows {
 public:
  explicit CostRows(const CostModel& model);

  // Fills row[j] with the least cost from open point `source` to open point
  // (*targets)[j], or to open point j when `targets` is null: 0 from a point
  // to itself, +inf when unreachable or dearer than `maxCost`.
  void compute(std::size_t source, const std::vector<std::size_t>* targets, double maxCost, std::span<double> row);

 private:
  std::unique_ptr<BlockCosts> engine_;
  std::vector<double> all_;  // the costs to every open point
};

}  // namespace quorvane::python
