// The console dialogue: banner, the prompt for the points file, the run, and the wait before exit.
#pragma once

#include <istream>
#include <ostream>

#include "main/exit_status.hpp"
#include "main/run_job.hpp"

namespace quorvane {

// Runs the whole job as a dialogue on `in` and `out`, writing results.csv in
// the working directory with the other `settings` as given, its progress
// shown as `display` says. Failures are
// reported as one line on `out`; the previous results.csv then stays as it
// was. An interrupted run says how to resume and returns without waiting.
ExitStatus runDialogue(std::istream& in, std::ostream& out, JobSettings settings = {},
                       const ProgressDisplay& display = {ProgressPrinter::Style::kOverwrite, false});

}  // namespace quorvane
