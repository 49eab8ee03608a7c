// Whether standard output or standard error is a terminal, which decides how
// progress is shown.
#pragma once

namespace quorvane {

bool standardOutputIsTerminal();
bool standardErrorIsTerminal();

}  // namespace quorvane
