// Ctrl-C and termination requests, turned into a flag the run checks between blocks.
#pragma once

#include <atomic>

namespace quorvane {

// Installs handlers for SIGINT and SIGTERM that set the returned flag, and
// ignores the file-size signal so that such a write failure is reported.
// A second Ctrl-C while stopping ends the process at once.
const std::atomic<bool>& installInterruptHandlers();

}  // namespace quorvane
