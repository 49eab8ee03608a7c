// The process's count of worker threads started and still running.
#include "system/worker_threads.hpp"

#include <atomic>
#include <utility>

namespace quorvane {
namespace {

std::atomic<std::uint64_t> started{0};
std::atomic<std::uint64_t> running{0};

}  // namespace

std::jthread startWorkerThread(std::function<void()> work) {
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

WorkerThreadCounts workerThreadCounts() { return {started.load(), running.load()}; }

}  // namespace quorvane
