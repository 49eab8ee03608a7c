// Sources' rows of costs, or one source's nearest targets, from the engine.
#include "python/cost_rows.hpp"

#include <memory>
#include <utility>

namespace quorvane::python {

// Answers cost questions through two engines over one model: a block engine built here, which
// serves single rows and nearest targets, and a batch engine for many sources, built on the first
// call of costs() and kept. Each call passes on the stop flag and returns false when the engine
// does.
CostRows::CostRows(const CostModel& model, std::shared_ptr<BatchTrial> trial)
    : model_(model), engine_(makeBlockCosts(model)), trial_(std::move(trial)) {}

bool CostRows::costs(std::span<const std::size_t> sources, std::span<const std::span<double>> rows,
                     const std::atomic<bool>& stop) {
  if (!batch_) batch_ = std::make_unique<BatchCosts>(model_, trial_);
  return batch_->compute(sources, rows, kUnreachable, &stop);  // in place of the results file's -1
}

bool CostRows::row(std::size_t source, std::span<double> costs, const std::atomic<bool>& stop) {
  return engine_->compute(source, costs, stop, kUnreachable);
}

bool CostRows::nearest(std::size_t source, std::span<std::int64_t> indices, std::span<double> costs,
                       const std::atomic<bool>& stop) {
  const CostQuestion& question = model_.question();
  // One cost per target, reused between calls.
  block_.resize(question.targets.size());
  if (!engine_->compute(source, block_, stop)) return false;
  chooseNearest(block_, question.targets, source, indices.size(), chosen_);
  // With three entries asked for and two targets chosen, the third gets -1 and +inf.
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const bool found = i < chosen_.size();
    indices[i] = found ? static_cast<std::int64_t>(chosen_[i]) : -1;
    costs[i] = found ? block_[chosen_[i]] : kUnreachable;
  }
  return true;
}

}  // namespace quorvane::python
