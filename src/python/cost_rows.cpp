// One source's row of costs through the all-targets engine.
#include "python/cost_rows.hpp"

#include <atomic>
#include <cassert>

namespace quorvane::python {

CostRows::CostRows(const CostModel& model)
    : engine_(makeBlockCosts(model)), all_(model.grid().openPoints().size()) {}

void CostRows::compute(std::size_t source, const std::vector<std::size_t>* targets, double maxCost,
                       std::span<double> row) {
  static const std::atomic<bool> kNeverStop{false};
  engine_->compute(source, all_, kNeverStop);
  // The engine says -1 for unreachable, as the results file does.
  const auto pick = [&](std::size_t target) {
    const double cost = all_[target];
    return cost < 0 || cost > maxCost ? kUnreachable : cost;
  };
  if (targets == nullptr) {
    assert(row.size() == all_.size());
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = pick(j);
  } else {
    assert(row.size() == targets->size());
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = pick((*targets)[j]);
  }
}

}  // namespace quorvane::python
