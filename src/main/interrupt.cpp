// Signal handlers: they set a lock-free flag, or end the process through the
// exit registry, which does only what a handler may.
#include "main/interrupt.hpp"

#include "main/exit_status.hpp"
#include "system/exit_cleanup.hpp"
#include "system/file_system.hpp"

namespace quorvane {
namespace {

std::atomic<bool> stopRequested{false};
// Whether the first signal only sets the flag; otherwise it ends the process.
std::atomic<bool> setsFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) {
  if (setsFlag.load() && !stopRequested.exchange(true)) return;
  exitRemovingRegistered(kExitInterrupted);
}

// Installs the handler for `signal`, keeping what it replaced in `saved`.
void handle(int signal, struct sigaction* saved = nullptr) {
  // Without SA_RESTART: a wait in open() or read(), for a FIFO with no writer
  // say, returns at the signal, and the reader sees the flag. Both signals
  // are held off while either is handled.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = 0;
  sigaction(signal, &action, saved);
}

}  // namespace

const std::atomic<bool>& installInterruptHandlers() {
  setExitNote("quorvane: interrupted again; stopped at once, keeping what was saved");
  setsFlag.store(true);
  handle(SIGINT);
  handle(SIGTERM);
  ignoreFileSizeSignal();
  return stopRequested;
}

void installExitOnInterrupt() {
  setsFlag.store(false);
  handle(SIGINT);
  handle(SIGTERM);
}

InterruptibleWait::InterruptibleWait() : stop_(stopRequested), savedSetsFlag_(setsFlag.exchange(true)) {
  handle(SIGINT, &savedInterrupt_);
  handle(SIGTERM, &savedTerminate_);
}

InterruptibleWait::~InterruptibleWait() {
  sigaction(SIGTERM, &savedTerminate_, nullptr);
  sigaction(SIGINT, &savedInterrupt_, nullptr);
  setsFlag.store(savedSetsFlag_);
}

}  // namespace quorvane
