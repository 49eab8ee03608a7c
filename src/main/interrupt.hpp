// Ctrl-C and termination requests: a flag the all-pairs run checks between
// blocks, or, for a command with nothing to save, an exit at once that
// removes its temporaries and locks. Either way the status is 130.
#pragma once

#include <atomic>
#include <signal.h>

namespace quorvane {

// Installs handlers for SIGINT and SIGTERM that set the returned flag, and
// ignores the file-size signal so that such a write failure is reported.
// A second signal while stopping ends the process at once (as
// installExitOnInterrupt has it).
const std::atomic<bool>& installInterruptHandlers();

// Installs handlers for SIGINT and SIGTERM that end the process at once
// with status 130: the temporaries and lock files registered for removal
// (see system/exit_cleanup.hpp) are removed, and the exit note says what
// was kept. For the commands that compute and then write their outputs as a
// set; a command calls it before it takes its output locks.
void installExitOnInterrupt();

// For a command that looks at the flag only while it waits for its input (a
// FIFO's writer, say): while alive, SIGINT and SIGTERM set the flag as
// installInterruptHandlers has them do, and interrupt a wait in open() or
// read(); once it ends they act as they did before.
class InterruptibleWait {
 public:
  InterruptibleWait();
  ~InterruptibleWait();
  InterruptibleWait(const InterruptibleWait&) = delete;
  InterruptibleWait& operator=(const InterruptibleWait&) = delete;

  const std::atomic<bool>& stop() const { return stop_; }

 private:
  const std::atomic<bool>& stop_;
  bool savedSetsFlag_;
  struct sigaction savedInterrupt_ {};
  struct sigaction savedTerminate_ {};
};

}  // namespace quorvane
