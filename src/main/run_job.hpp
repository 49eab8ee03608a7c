// Running one all-pairs job as the program does: the job (src/run) opened,
// its blocks computed by the threads of runAllPairs with the progress line
// shown, and its answer put in place.
#pragma once

#include <cstddef>
#include <ostream>

#include "main/progress.hpp"
#include "run/job.hpp"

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

struct JobOutcome {
  bool stopped = false;            // interrupted; the partial results and run state are kept
  bool resumed = false;            // continued an interrupted run
  std::size_t sourcesKept = 0;     // blocks of an interrupted run kept, not computed again
  std::size_t sourcesWritten = 0;  // blocks in the file, this run's and earlier ones
  std::size_t sources = 0;         // blocks the whole job needs
  // Of a finished run's sources (kept blocks included), those that reach no
  // target but themselves, within the cut-off if there is one.
  std::size_t sourcesUnreached = 0;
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
