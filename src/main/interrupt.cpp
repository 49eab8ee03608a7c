// Signal handlers: they only set a lock-free flag.
#include "main/interrupt.hpp"

#include <csignal>
#include <cstdlib>

namespace quorvane {
namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int signal) {
  if (stopRequested.exchange(true)) std::_Exit(128 + signal);
  std::signal(signal, onInterrupt);
}

}  // namespace

const std::atomic<bool>& installInterruptHandlers() {
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
  return stopRequested;
}

}  // namespace quorvane
