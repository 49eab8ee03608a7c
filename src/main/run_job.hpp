// Running one all-pairs job as the program does: the job (src/run) built and
// run by runMatrixJob, with the progress line shown as it goes and the note
// on sources that reach no target.
#pragma once

#include <ostream>

#include "main/progress.hpp"
#include "run/job.hpp"
#include "run/matrix_job.hpp"

namespace quorvane {

// How the run shows its progress.
struct ProgressDisplay {
  ProgressPrinter::Style style = ProgressPrinter::Style::kSilent;
  // The line also gives pairs per second and the time left (the dialogue
  // keeps its own plain line).
  bool rate = false;
  // A stopped run takes its line off the console for the line that says so
  // (the dialogue leaves it, and says so on the next line).
  bool clearWhenStopped = false;
};

// Runs the job, writing progress and the saving messages to `out`, and notes
// (such as starting afresh when asked to resume, or how many sources reach
// no target) to `notes`.
// Throws InputError or OutputError for failures the user can mend, and
// UsageError for a whole large raster without `all`; the previous results
// file is then left as it was.
JobOutcome runJob(const JobSettings& settings, std::ostream& out, std::ostream& notes,
                  const ProgressDisplay& display = {});

}  // namespace quorvane
