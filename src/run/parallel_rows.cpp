// The worker threads of a run of rows and their supervising caller.
#include "run/parallel_rows.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

class RowRun {
 public:
  RowRun(std::size_t rows, const RowJobFactory& makeJob) : rows_(rows), makeJob_(makeJob) {}

  void work() {
    try {
      const RowJob job = makeJob_(stop_);
      for (;;) {
        if (stop_.load(std::memory_order_relaxed)) break;
        const std::size_t row = next_.fetch_add(1, std::memory_order_relaxed);
        if (row >= rows_) break;
        job(row);
        done_.fetch_add(1, std::memory_order_relaxed);
      }
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      stop_ = true;
    }
    const std::lock_guard lock(mutex_);
    ++finishedWorkers_;
    finished_.notify_all();
  }

  // Waits up to `interval` for all `workers` to finish; true once they have.
  bool waitFor(unsigned workers, std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, interval, [&] { return finishedWorkers_ == workers; });
  }

  void stop() { stop_ = true; }
  bool stopping() const { return stop_.load(std::memory_order_relaxed); }
  double fractionDone() const {
    return static_cast<double>(done_.load(std::memory_order_relaxed)) / static_cast<double>(rows_);
  }
  // Only once the workers have been joined: failure_ is theirs until then.
  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  const std::size_t rows_;
  const RowJobFactory& makeJob_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  unsigned finishedWorkers_ = 0;
  std::exception_ptr failure_;
};

// Starts as many of `wanted` workers as the system allows, at least one.
std::vector<std::jthread> startWorkers(unsigned wanted, RowRun& run, const WorkerStart& start) {
  std::vector<std::jthread> pool;
  pool.reserve(wanted);
  std::string refusal;
  try {
    for (unsigned t = 0; t < wanted; ++t) {
      const auto work = [&run] { run.work(); };
      pool.push_back(start ? start(work) : std::jthread(work));
    }
  } catch (const std::system_error& e) {
    refusal = e.what();  // no room for another thread: the ones started share the rows
  } catch (const std::bad_alloc&) {
    refusal = "out of memory";
  } catch (...) {
    run.stop();  // the threads already started end after their rows and are joined on the way out
    throw;
  }
  if (pool.empty()) {
    throw NoWorkerThread("cannot start a worker thread (" + refusal +
                         "): the memory or the number of threads this process may have is exhausted");
  }
  return pool;
}

}  // namespace

void runRows(std::size_t rows, unsigned threads, const RowJobFactory& makeJob, const RowWatch& watch,
             const WorkerStart& start) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const auto wanted = static_cast<unsigned>(std::min<std::size_t>(threads, rows));
  RowRun run(rows, makeJob);
  std::exception_ptr watchFailure;
  if (wanted > 0) {
    std::vector<std::jthread> pool = startWorkers(wanted, run, start);
    const auto workers = static_cast<unsigned>(pool.size());
    auto lastReport = std::chrono::steady_clock::now();
    while (!run.waitFor(workers, watch.checkEvery)) {
      if (run.stopping()) continue;  // nothing more to report: wait for the rows in hand
      try {
        if (watch.check) watch.check();
        if (watch.progress && std::chrono::steady_clock::now() - lastReport >= watch.reportEvery) {
          lastReport = std::chrono::steady_clock::now();
          watch.progress(run.fractionDone());
        }
      } catch (...) {
        watchFailure = std::current_exception();
        run.stop();
      }
    }
  }  // every worker has finished its loop: the joins return at once
  if (watchFailure) std::rethrow_exception(watchFailure);
  run.rethrowFailure();
  if (watch.progress) watch.progress(1.0);
}

}  // namespace quorvane
