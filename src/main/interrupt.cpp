// Signal handlers: they only set a lock-free flag.
#include "main/interrupt.hpp"

#include <csignal>
#include <cstdlib>

#ifndef _WIN32
#include <signal.h>
#endif

#include "system/file_system.hpp"

namespace quorvane {
namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int signal) {
  if (stopRequested.exchange(true)) std::_Exit(128 + signal);
#ifdef _WIN32
  std::signal(signal, onInterrupt);
#endif
}

#ifdef _WIN32
using SavedAction = void (*)(int);
#else
using SavedAction = struct sigaction;
#endif

// Installs the handler for `signal`, keeping what it replaced in `saved`.
void handle(int signal, SavedAction* saved = nullptr) {
#ifdef _WIN32
  const SavedAction previous = std::signal(signal, onInterrupt);
  if (saved != nullptr) *saved = previous;
#else
  // Without SA_RESTART: a wait in open() or read(), for a FIFO with no writer
  // say, returns at the signal, and the reader sees the flag.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, saved);
#endif
}

void restore(int signal, const SavedAction& saved) {
#ifdef _WIN32
  std::signal(signal, saved);
#else
  sigaction(signal, &saved, nullptr);
#endif
}

}  // namespace

const std::atomic<bool>& installInterruptHandlers() {
  handle(SIGINT);
  handle(SIGTERM);
  ignoreFileSizeSignal();
  return stopRequested;
}

InterruptibleWait::InterruptibleWait() : stop_(stopRequested) {
  handle(SIGINT, &savedInterrupt_);
  handle(SIGTERM, &savedTerminate_);
}

InterruptibleWait::~InterruptibleWait() {
  restore(SIGTERM, savedTerminate_);
  restore(SIGINT, savedInterrupt_);
}

}  // namespace quorvane
