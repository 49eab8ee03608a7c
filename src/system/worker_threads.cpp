// The process's count of worker threads started and still running.
#include "system/worker_threads.hpp"

#include <atomic>
#include <system_error>
#include <utility>

#include "system/thread_room.hpp"

namespace quorvane {
namespace {

std::atomic<std::uint64_t> started{0};
std::atomic<std::uint64_t> running{0};

}  // namespace

std::jthread startWorkerThread(std::function<void()> work) {
  // A limit may have been set since the process began (a Python caller's
  // setrlimit): each new thread's first allocation would otherwise reserve an
  // arena of its own and leave no room for the next thread's TLS.
  shareAllocatorArenasUnderLimit();
  // Counted as running before the thread exists, so that a caller who sees
  // the start counted never sees the worker missing from the running ones.
  running.fetch_add(1);
  try {
    std::jthread thread([work = std::move(work)] {
      struct Ended {
        ~Ended() { running.fetch_sub(1); }
      } ended;
      work();
    });
    started.fetch_add(1);
    return thread;
  } catch (...) {
    running.fetch_sub(1);
    throw;
  }
}

std::vector<std::jthread> startHelpers(unsigned count, const std::function<void()>& work) {
  std::vector<std::jthread> helpers;
  helpers.reserve(count);
  const bool limited = addressSpaceLimited();
  count = threadsWithRoom(count);
  try {
    for (unsigned t = 0; t < count; ++t) {
      if (limited && !roomForAnotherThread()) break;
      helpers.push_back(startWorkerThread(work));
    }
  } catch (const std::system_error&) {
    // No room for another thread: those started, and the caller, share the work.
  }
  return helpers;
}

WorkerThreadCounts workerThreadCounts() { return {started.load(), running.load()}; }

}  // namespace quorvane
