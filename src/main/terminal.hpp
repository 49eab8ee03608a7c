// Whether standard output is a terminal, which decides how progress is shown.
#pragma once

namespace quorvane {

bool standardOutputIsTerminal();

}  // namespace quorvane
