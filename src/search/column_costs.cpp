// ColumnCosts: the target sweeps behind one front of their own.
#include "search/column_costs.hpp"

#include "search/target_sweeps.hpp"

namespace quorvane {

ColumnCosts::ColumnCosts(const CostModel& model, std::span<const std::size_t> sources)
    : sweeps_(std::make_unique<TargetSweeps>(model, sources)) {}

// Defaulted here and not in the header, which only forward-declares TargetSweeps: unique_ptr needs
// the complete type to delete it.
ColumnCosts::~ColumnCosts() = default;

const CostModel& ColumnCosts::model() const { return sweeps_->model(); }

std::size_t ColumnCosts::sourceCount() const { return sweeps_->sourceCount(); }

ColumnCosts::Worker::Worker(const ColumnCosts& costs) : column_(std::make_unique<TargetColumn>(*costs.sweeps_)) {}

// Out of line for the same reason, here for TargetColumn.
ColumnCosts::Worker::~Worker() = default;

bool ColumnCosts::Worker::column(std::size_t j, std::span<double> column, const std::atomic<bool>& stop) {
  return column_->compute(j, column, stop);
}

// Works in place: `row` comes in as costs gathered from column(), one entry per target, so every
// target's column must be finished before any row is answered.
bool ColumnCosts::Worker::answerRow(std::size_t i, std::span<double> row, const std::atomic<bool>& stop,
                                    double noAnswer) {
  return column_->answerRow(i, row, stop, noAnswer);
}

}  // namespace quorvane
