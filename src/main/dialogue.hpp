// The console dialogue: banner, the prompt for the points file, the run, and the wait before exit.
#pragma once

#include <istream>
#include <ostream>

#include "main/exit_status.hpp"

namespace quorvane {

// Runs the whole job as a dialogue on `in` and `out`, writing results.csv in
// the working directory. Failures are reported as one line on `out`; the
// previous results.csv then stays as it was.
ExitStatus runDialogue(std::istream& in, std::ostream& out);

}  // namespace quorvane
