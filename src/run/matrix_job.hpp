// Running one all-pairs job: the job opened, its blocks computed by the
// threads of runAllPairs as its MatrixPlan says, and its answer put in place,
// with a MatrixObserver told how it goes. The service under the program's
// all-pairs command and its dialogue.
#pragma once

#include <cstddef>
#include <ostream>

#include "run/job.hpp"
#include "run/matrix_observer.hpp"
#include "run/matrix_plan.hpp"

namespace quorvane {

struct JobOutcome {
  bool stopped = false;            // interrupted; the partial results and run state are kept
  bool resumed = false;            // continued an interrupted run
  std::size_t sourcesKept = 0;     // blocks of an interrupted run kept, not computed again
  std::size_t sourcesWritten = 0;  // blocks in the file, this run's and earlier ones
  std::size_t sources = 0;         // blocks the whole job needs
  // Of a finished run's sources (kept blocks included), those that reach no
  // target but themselves, within the cut-off if there is one.
  std::size_t sourcesUnreached = 0;
  MatrixPlan plan;  // how the blocks were computed
};

// Opens `job` (its notes, such as starting afresh when asked to resume, to
// `notes`), computes the blocks it has not kept and puts its answer in place
// (the saving messages to `out`); stops at a block boundary, resumably, once
// the job's stop flag is set. Throws InputError or OutputError for failures
// the user can mend (an allocation that fails all the same, as the job's
// outOfMemory()); the previous results file is then left as it was and the
// blocks written are kept.
JobOutcome runMatrixJob(Job& job, std::ostream& out, std::ostream& notes, MatrixObserver& observer);

}  // namespace quorvane
