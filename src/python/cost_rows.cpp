// Sources' rows of costs, or one source's nearest targets, from the engine.
#include "python/cost_rows.hpp"

#include <atomic>
#include <cassert>

namespace quorvane::python {
namespace {

// The engine runs each source to its end: stopping is between sources.
const std::atomic<bool> kNeverStop{false};

}  // namespace

CostRows::CostRows(const CostModel& model) : model_(model), engine_(makeBlockCosts(model)) {}

void CostRows::costs(std::span<const std::size_t> sources, std::span<const std::span<double>> rows) {
  if (!batch_) batch_ = std::make_unique<BatchCosts>(model_);
  batch_->compute(sources, rows, kUnreachable);  // in place of the results file's -1
}

void CostRows::nearest(std::size_t source, std::span<std::int64_t> indices, std::span<double> costs) {
  const CostQuestion& question = model_.question();
  block_.resize(question.targets.size());
  engine_->compute(source, block_, kNeverStop);
  chooseNearest(block_, question.targets, source, indices.size(), chosen_);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const bool found = i < chosen_.size();
    indices[i] = found ? static_cast<std::int64_t>(chosen_[i]) : -1;
    costs[i] = found ? block_[chosen_[i]] : kUnreachable;
  }
}

}  // namespace quorvane::python
