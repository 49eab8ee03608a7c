// The one worker pool: a run's jobs shared out over as many worker threads as
// the system and the address space allow, each worker with state of its own,
// and their results delivered to a sink (blocks of a file, written in order,
// or the rows of a matrix).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run/kept_blocks.hpp"

namespace quorvane {

// What one worker does for one job; made by the factory once per worker, on
// that worker's thread, so each holds its own state (search buffers). The
// factory is given the pool's stop flag, set once the run is to end (a
// failure, or the watch): a job that takes long may watch it and leave its
// job unfinished.
using WorkerJob = std::function<void(std::size_t job)>;
using WorkerFactory = std::function<WorkerJob(const std::atomic<bool>& stop)>;

// What the calling thread does while the workers run, where it does not
// work itself. Either callback may be empty; both run on the calling thread
// only, never at the same time.
struct RowWatch {
  // Called every `checkEvery`; throws to stop the run (an interrupt).
  std::function<void()> check;
  // Called at most every `reportEvery` with the fraction of jobs done, and
  // with 1.0 once all are; throwing stops the run as `check` does.
  std::function<void(double fraction)> progress;
  std::chrono::milliseconds checkEvery{20};
  std::chrono::milliseconds reportEvery{100};
};

// Not one worker could be started, or none had memory for its state: the
// system has no room for another thread (memory, or a limit on threads). The
// message says so.
class NoWorkerThread : public std::runtime_error {
 public:
  explicit NoWorkerThread(const std::string& message) : std::runtime_error(message) {}
};

// Starts a thread running `work`. Throws std::system_error (or
// std::bad_alloc) when there is no room for one, as std::jthread does.
using WorkerStart = std::function<std::jthread(std::function<void()> work)>;

struct PoolSettings {
  std::size_t jobs = 0;  // the jobs [0, jobs), each done once
  // Workers asked for (0: one per CPU this process may use); never more
  // than there are jobs.
  unsigned threads = 0;
  // The calling thread is one of the workers (the program's runs); else it
  // only watches (RowWatch) while the workers run, and a run with no worker
  // thread throws NoWorkerThread.
  bool callerWorks = false;
  // Set from outside (a signal handler) to stop: looked at before each job.
  const std::atomic<bool>* stop = nullptr;
  // Starts each worker thread (the tests' way to refuse some); empty:
  // startWorkerThread.
  WorkerStart start;
};

struct PoolOutcome {
  unsigned workers = 0;  // the workers started, the caller counted where it works
};

// Hands out the jobs in order, each to the next worker free.
//
// Under an address-space limit (ulimit -v, -d) workers are started one at a
// time, each once the one before has made its job, and only while there is
// room for one more (threadsWithRoom, roomForAnotherThread). Where there is
// none, or the system refuses a thread (a low memory or thread limit), or a
// factory throws std::bad_alloc, the run goes on with the workers that have
// their jobs. With none: NoWorkerThread where the caller only watches; where
// it works, its own std::bad_alloc.
//
// An exception from a job (or its factory) or from the watch sets the stop
// flag, and every worker ends once its current job is done (or left, by a
// job that watches the flag); the watch is not called again. When all
// workers have ended it is rethrown by run(): the watch's if it threw, else
// the first job's. No job runs after run() returns or throws.
class WorkerPool {
 public:
  explicit WorkerPool(PoolSettings settings);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() = default;

  PoolOutcome run(const WorkerFactory& makeWorker, const RowWatch& watch = {});

  // Whether the run is to end: a failure, the watch, or the stop from outside.
  bool halted() const;
  // Once run() has returned or thrown: whether a stop ended it before some
  // jobs were begun.
  bool jobsUnbegun() const { return halted() && next_.load(std::memory_order_relaxed) < settings_.jobs; }
  // Whether the pool's own stop flag is set: a failure, or the watch.
  bool failing() const { return stop_.load(std::memory_order_relaxed); }
  // Sets the pool's stop flag, as a failure does, and calls the wake.
  void stop();
  // Called once the pool's stop flag is set, on the thread that set it: a
  // sink's way to wake the workers waiting on it. Set before run().
  void setWake(std::function<void()> wake) { wake_ = std::move(wake); }

 private:
  void work(const WorkerFactory& makeWorker);
  void takeJobs(const WorkerJob& job);
  std::vector<std::jthread> startWorkers(unsigned wanted, const WorkerFactory& makeWorker);
  void startEach(unsigned wanted, const WorkerFactory& makeWorker, std::vector<std::jthread>& pool);
  void watchWorkers(unsigned workers, const RowWatch& watch);
  bool awaitJobs(unsigned workers);
  void rethrowFailure(unsigned workers);
  void fail();
  void answer(bool hasJob);
  void finish();

  const PoolSettings settings_;
  std::function<void()> wake_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::condition_variable answered_;
  unsigned finishedWorkers_ = 0;
  unsigned answers_ = 0;     // workers that have made their job or failed to
  unsigned unequipped_ = 0;  // workers without a job for lack of memory
  std::exception_ptr failure_;
  std::exception_ptr watchFailure_;
  std::exception_ptr shortOfMemory_;  // the first factory's std::bad_alloc
};

// The file-block sink: blocks handed in by the workers in any order, written
// to `out` in order, from block `first` on. Bounded memory: no block is
// handed in more than `window` blocks ahead of the writer (awaitRoom). The
// one thread that finds the next block in order ready writes it, and those
// after it, without holding the lock, so the others keep handing theirs in.
class OrderedBlocks {
 public:
  // `written(next)` is called, under the sink's lock, once each block is
  // written, with the number of the block after it.
  // It wakes its waiting workers when the pool stops (WorkerPool::setWake).
  OrderedBlocks(BlockSink& out, std::size_t first, std::size_t window, WorkerPool& pool,
                std::function<void(std::size_t next)> written);

  // Waits until block `position` may be handed in; false once the pool halted
  // or a write failed. Timed: a stop from outside comes from a signal
  // handler, which cannot notify.
  bool awaitRoom(std::size_t position);
  // Hands in block `position`, the first `length` bytes of `text` (which
  // gets a buffer to reuse in return), `marked` counted where written.
  // Writes what is next in order unless another thread does. Throws what
  // the writing threw (OutputError), after which nothing more is written.
  void deliver(std::size_t position, std::vector<char>& text, std::size_t length, bool marked);

  std::size_t nextToWrite() const { return nextToWrite_; }
  std::size_t markedWritten() const { return markedWritten_; }

 private:
  struct Slot {
    std::vector<char> text;
    std::size_t length = 0;
    bool marked = false;
    bool ready = false;
  };
  bool halted() const { return failed_ || pool_.halted(); }
  void drain(std::unique_lock<std::mutex>& lock);

  BlockSink& out_;
  const std::size_t window_;
  const WorkerPool& pool_;
  const std::function<void(std::size_t)> written_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::size_t nextToWrite_;
  std::size_t markedWritten_ = 0;
  bool draining_ = false;
  bool failed_ = false;
};

// The rows sink: a matrix that the workers fill a row at a time, each row
// theirs alone. Held by rows (NumPy's order: row i's values together), in
// doubles or floats, or by columns (column j holds every row's j-th value,
// in doubles), as the sweeps from the targets fill it.
class MatrixRows {
 public:
  enum class Layout : std::uint8_t { kRows, kColumns };
  MatrixRows(void* data, std::size_t rows, std::size_t length, bool single, Layout layout);

  // Row i's values into `row` (length() of them); doubles only.
  void get(std::size_t i, std::span<double> row) const;
  // Row i becomes `row`, as floats in a matrix of floats.
  void put(std::size_t i, std::span<const double> row) const;
  // Row i itself, where held by rows in doubles.
  std::span<double> row(std::size_t i) const;
  // Column j itself, where held by columns.
  std::span<double> column(std::size_t j) const;

  std::size_t rows() const { return rows_; }
  std::size_t length() const { return length_; }

 private:
  void* data_;
  std::size_t rows_;
  std::size_t length_;
  bool single_;
  Layout layout_;
};

}  // namespace quorvane
