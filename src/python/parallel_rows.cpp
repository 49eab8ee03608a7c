// The worker threads of a query and the supervising interpreter thread.
#include "python/parallel_rows.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace quorvane::python {
namespace {

// How often the waiting thread looks at signals, and how often at most it
// reports progress: Ctrl-C is seen within this, and a sweep ends soon after.
constexpr auto kSignalInterval = std::chrono::milliseconds(20);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

class RowRun {
 public:
  RowRun(std::size_t rows, const RowJobFactory& makeJob) : rows_(rows), makeJob_(makeJob) {}

  void work() {
    try {
      const RowJob job = makeJob_();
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
  double fractionDone() const {
    return static_cast<double>(done_.load(std::memory_order_relaxed)) / static_cast<double>(rows_);
  }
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

// Calls progress(fraction) with the GIL held. On a Python exception, leaves
// it set for error_already_set and returns false.
bool report(const py::object& progress, double fraction) {
  if (progress.is_none()) return true;
  try {
    progress(fraction);
    return true;
  } catch (py::error_already_set& e) {
    e.restore();
    return false;
  }
}

}  // namespace

void runRows(std::size_t rows, unsigned threads, const RowJobFactory& makeJob, const py::object& progress) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(threads, rows));
  RowRun run(rows, makeJob);
  bool pythonError = false;
  if (workers > 0) {
    const py::gil_scoped_release release;
    std::vector<std::jthread> pool;
    pool.reserve(workers);
    for (unsigned t = 0; t < workers; ++t) pool.emplace_back([&run] { run.work(); });
    auto lastReport = std::chrono::steady_clock::now();
    while (!run.waitFor(workers, kSignalInterval)) {
      if (pythonError) continue;  // stopping: wait for the rows in hand
      const py::gil_scoped_acquire acquire;
      if (PyErr_CheckSignals() != 0) {
        pythonError = true;
      } else if (std::chrono::steady_clock::now() - lastReport >= kProgressInterval) {
        lastReport = std::chrono::steady_clock::now();
        pythonError = !report(progress, run.fractionDone());
      }
      if (pythonError) run.stop();
    }
  }  // the workers have finished: joined with the GIL released, then it is taken back
  if (pythonError) throw py::error_already_set();
  run.rethrowFailure();
  if (!report(progress, 1.0)) throw py::error_already_set();
}

}  // namespace quorvane::python
