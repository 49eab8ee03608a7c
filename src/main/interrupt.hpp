// Ctrl-C and termination requests, turned into a flag the run checks between blocks.
#pragma once

#include <atomic>

#ifndef _WIN32
#include <signal.h>
#endif

namespace quorvane {

// Installs handlers for SIGINT and SIGTERM that set the returned flag, and
// ignores the file-size signal so that such a write failure is reported.
// A second Ctrl-C while stopping ends the process at once.
const std::atomic<bool>& installInterruptHandlers();

// For a command that looks at the flag only while it waits for its input (a
// FIFO's writer, say): while alive, SIGINT and SIGTERM set the flag as
// installInterruptHandlers has them do; once it ends they act as they did
// before, so that the work after the wait, which never looks at the flag,
// still ends at the first Ctrl-C.
class InterruptibleWait {
 public:
  InterruptibleWait();
  ~InterruptibleWait();
  InterruptibleWait(const InterruptibleWait&) = delete;
  InterruptibleWait& operator=(const InterruptibleWait&) = delete;

  const std::atomic<bool>& stop() const { return stop_; }

 private:
  const std::atomic<bool>& stop_;
#ifdef _WIN32
  void (*savedInterrupt_)(int);
  void (*savedTerminate_)(int);
#else
  struct sigaction savedInterrupt_ {};
  struct sigaction savedTerminate_ {};
#endif
};

}  // namespace quorvane
