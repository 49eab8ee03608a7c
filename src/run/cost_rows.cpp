// Sources' rows of costs, or one source's nearest targets, from the engine.
#include "run/cost_rows.hpp"

#include <memory>
#include <utility>

namespace quorvane {

// Holds a reference to `model`, which must therefore outlive this object. The single-source engine
// is made here.
CostRows::CostRows(const CostModel& model, std::shared_ptr<BatchTrial> trial)
    : model_(model), engine_(makeBlockCosts(model)), trial_(std::move(trial)) {}

bool CostRows::costs(std::span<const std::size_t> sources, std::span<const std::span<double>> rows,
                     const std::atomic<bool>& stop) {
  // Later calls reuse the same BatchCosts.
  if (!batch_) batch_ = std::make_unique<BatchCosts>(model_, trial_);
  return batch_->compute(sources, rows, kNoCost, &stop);
}

// Passes kNoCost so that the engine writes the caller's row directly, with no second pass to
// replace -1.
bool CostRows::row(std::size_t source, std::span<double> costs, const std::atomic<bool>& stop) {
  return engine_->compute(source, costs, stop, kNoCost);
}

bool CostRows::nearest(std::size_t source, std::span<std::int64_t> indices, std::span<double> costs,
                       const std::atomic<bool>& stop) {
  // The engine is left at its default mark of -1 here, the form nearestOfRow reads. When stopped,
  // it returns before `indices` or `costs` is touched.
  block_.resize(model_.question().targets.size());
  if (!engine_->compute(source, block_, stop)) return false;
  nearestOfRow(model_, block_, source, indices, costs, chosen_);
  return true;
}

// The length of `indices` sets how many targets are asked for, and `costs` must be at least as
// long. For a row {5, -1, 2}, three slots and a source that is no target, `chosen` is {2, 0}: the
// indices become 2, 0, -1 and the costs 2, 5, +inf.
void CostRows::nearestOfRow(const CostModel& model, std::span<const double> row, std::size_t source,
                            std::span<std::int64_t> indices, std::span<double> costs,
                            std::vector<std::size_t>& chosen) {
  chooseNearest(row, model.question().targets, source, indices.size(), chosen);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const bool found = i < chosen.size();
    indices[i] = found ? static_cast<std::int64_t>(chosen[i]) : -1;
    costs[i] = found ? row[chosen[i]] : kNoCost;
  }
}

}  // namespace quorvane
