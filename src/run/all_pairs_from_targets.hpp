// The all-pairs run by one sweep per target: the costs of every source to
// every target swept on the worker threads, then the blocks written in order.
#pragma once

#include "run/all_pairs_run.hpp"

namespace quorvane {

// runAllPairs for a run with AllPairsOptions::fromTargets: the same blocks
// in the same order, each cost summed from the target's end (ColumnCosts).
// Nothing is written until every target's sweep is done; a stop before then
// leaves the kept blocks only, a stop after it the blocks written so far.
AllPairsOutcome runAllPairsFromTargets(const CostModel& model, const AnswerText& answer, BlockSink& out,
                                       PairsObserver& progress, const AllPairsOptions& options);

}  // namespace quorvane
