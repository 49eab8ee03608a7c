// ExitStatus: what the process tells its caller.
#pragma once

namespace quorvane {

enum ExitStatus : int {
  kExitSuccess = 0,       // the results file is complete
  kExitFailure = 1,       // bad input, or the results could not be written
  kExitUsage = 2,         // the command line could not be understood
  kExitInterrupted = 130  // stopped by Ctrl-C or a termination signal
};

}  // namespace quorvane
