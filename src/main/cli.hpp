// The command line: the console dialogue without arguments, else one of the commands.
#pragma once

#include <iosfwd>

namespace quorvane {

// Runs the program for `argv`. With no arguments, the console dialogue on
// `in` and `out`; otherwise a batch command, with errors on `err`.
// Returns the exit status.
int runCommandLine(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace quorvane
