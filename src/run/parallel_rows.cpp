// The worker threads of a run of rows and their supervising caller.
#include "run/parallel_rows.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "system/thread_room.hpp"
#include "system/threads.hpp"
#include "system/worker_threads.hpp"

namespace quorvane {
namespace {

std::atomic<std::uint64_t> cutShort{0};

class RowRun {
 public:
  RowRun(std::size_t rows, const RowJobFactory& makeJob) : rows_(rows), makeJob_(makeJob) {}

  void work() {
    // The exception machinery's per-thread state taken now, while the
    // starter knows there is room for it, rather than at a first throw.
    static_cast<void>(std::uncaught_exceptions());
    std::optional<RowJob> job;
    try {
      job.emplace(makeJob_(stop_));
    } catch (const std::bad_alloc&) {
      // No memory for this worker's buffers: the workers that have theirs
      // take the rows (and under an address-space limit no more are started).
      answer(false);
      return finish();
    } catch (...) {
      fail();
      answer(false);
      return finish();
    }
    answer(true);
    try {
      for (;;) {
        if (stop_.load(std::memory_order_relaxed)) break;
        const std::size_t row = next_.fetch_add(1, std::memory_order_relaxed);
        if (row >= rows_) break;
        (*job)(row);
        done_.fetch_add(1, std::memory_order_relaxed);
      }
    } catch (...) {
      fail();
    }
    finish();
  }

  // Waits until the `workers`-th worker started has made its job or failed
  // to; true when every worker so far has one and the run goes on. Under an
  // address-space limit the next worker is started only after this, so that
  // it finds the room the check before its start saw, not less for what the
  // one before took meanwhile.
  bool awaitJobs(unsigned workers) {
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [&] { return answers_ >= workers; });
    return unequipped_ == 0 && !stop_;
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
  // Only once the workers have been joined: what follows is theirs until then.
  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }
  bool rowsLeft() const { return done_.load(std::memory_order_relaxed) < rows_; }
  // Whether some rows were never begun (the workers stopped before them).
  bool rowsUnbegun() const { return next_.load(std::memory_order_relaxed) < rows_; }

 private:
  const std::size_t rows_;
  const RowJobFactory& makeJob_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::condition_variable answered_;
  unsigned finishedWorkers_ = 0;
  unsigned answers_ = 0;     // workers that have made their job or failed to
  unsigned unequipped_ = 0;  // workers without a job
  std::exception_ptr failure_;

  void fail() {
    const std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    stop_ = true;
  }
  void answer(bool hasJob) {
    const std::lock_guard lock(mutex_);
    ++answers_;
    if (!hasJob) ++unequipped_;
    answered_.notify_all();
  }
  void finish() {
    const std::lock_guard lock(mutex_);
    ++finishedWorkers_;
    finished_.notify_all();
  }
};

// Starts as many of `wanted` workers as the system allows, at least one.
// Under an address-space limit, no more than threadsWithRoom allows, each
// only where there is room for it and once the one before has its job;
// without one, all at once.
std::vector<std::jthread> startWorkers(unsigned wanted, RowRun& run, const WorkerStart& start) {
  std::vector<std::jthread> pool;
  pool.reserve(wanted);
  std::string refusal;
  const bool limited = addressSpaceLimited();
  const unsigned fit = threadsWithRoom(wanted);
  try {
    for (unsigned t = 0; t < wanted; ++t) {
      if (t == fit || (limited && !roomForAnotherThread())) {
        refusal = "no room in the address space for its stack and thread-local storage";
        break;
      }
      const auto work = [&run] { run.work(); };
      pool.push_back(start ? start(work) : startWorkerThread(work));
      if (limited && !run.awaitJobs(t + 1)) break;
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
  threads = resolveThreadCount(threads);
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
  if (run.stopping() && run.rowsUnbegun()) cutShort.fetch_add(1, std::memory_order_relaxed);
  if (watchFailure) std::rethrow_exception(watchFailure);
  run.rethrowFailure();
  if (run.rowsLeft()) {
    // Only where no worker had memory for its job: any one that had took every row.
    throw NoWorkerThread(
        "cannot start a worker thread (out of memory for its buffers): the memory this process may have is exhausted");
  }
  if (watch.progress) watch.progress(1.0);
}

std::uint64_t rowRunsCutShort() { return cutShort.load(std::memory_order_relaxed); }

}  // namespace quorvane
