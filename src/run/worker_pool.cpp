// The worker pool, and the sinks its workers deliver to.
#include "run/worker_pool.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "system/thread_room.hpp"
#include "system/threads.hpp"
#include "system/worker_threads.hpp"

namespace quorvane {

WorkerPool::WorkerPool(PoolSettings settings) : settings_(std::move(settings)) {}

bool WorkerPool::halted() const {
  return stop_.load(std::memory_order_relaxed) ||
         (settings_.stop != nullptr && settings_.stop->load(std::memory_order_relaxed));
}

PoolOutcome WorkerPool::run(const WorkerFactory& makeWorker, const RowWatch& watch) {
  const auto wanted =
      static_cast<unsigned>(std::min<std::size_t>(resolveThreadCount(settings_.threads), settings_.jobs));
  PoolOutcome outcome;
  if (wanted > 0) {
    std::vector<std::jthread> pool = startWorkers(settings_.callerWorks ? wanted - 1 : wanted, makeWorker);
    outcome.workers = static_cast<unsigned>(pool.size()) + (settings_.callerWorks ? 1 : 0);
    if (settings_.callerWorks) {
      work(makeWorker);
    } else {
      watchWorkers(outcome.workers, watch);
    }
  }  // every worker has finished its loop: the joins return at once
  rethrowFailure(outcome.workers);
  if (!settings_.callerWorks && watch.progress && done_.load() == settings_.jobs) watch.progress(1.0);
  return outcome;
}

void WorkerPool::work(const WorkerFactory& makeWorker) {
  // The exception machinery's per-thread state taken now, while the starter
  // knows there is room for it, rather than at a first throw.
  static_cast<void>(std::uncaught_exceptions());
  std::optional<WorkerJob> job;
  try {
    job.emplace(makeWorker(stop_));
  } catch (const std::bad_alloc&) {
    // No memory for this worker's state: the workers that have theirs take
    // the jobs (and under an address-space limit no more are started).
    {
      const std::lock_guard lock(mutex_);
      if (!shortOfMemory_) shortOfMemory_ = std::current_exception();
    }
    answer(false);
    return finish();
  } catch (...) {
    fail();
    answer(true);  // not short of memory: the failure ends the run
    return finish();
  }
  answer(true);
  takeJobs(*job);
  finish();
}

void WorkerPool::takeJobs(const WorkerJob& job) {
  try {
    for (;;) {
      if (halted()) break;
      const std::size_t next = next_.fetch_add(1, std::memory_order_relaxed);
      if (next >= settings_.jobs) break;
      job(next);
      done_.fetch_add(1, std::memory_order_relaxed);
    }
  } catch (...) {
    fail();
  }
}

// Starts as many of `wanted` worker threads as the system allows. Under an
// address-space limit, no more than threadsWithRoom allows, each only where
// there is room for it and once the one before has its job; without one,
// all at once. Where the caller only watches, at least one or NoWorkerThread.
std::vector<std::jthread> WorkerPool::startWorkers(unsigned wanted, const WorkerFactory& makeWorker) {
  std::vector<std::jthread> pool;
  pool.reserve(wanted);
  std::string refusal;
  try {
    startEach(wanted, makeWorker, pool);
    if (pool.size() < wanted) refusal = "no room in the address space for its stack and thread-local storage";
  } catch (const std::system_error& e) {
    refusal = e.what();  // no room for another thread: the ones started share the jobs
  } catch (const std::bad_alloc&) {
    refusal = "out of memory";
  } catch (...) {
    stop();  // the threads already started end after their jobs and are joined on the way out
    throw;
  }
  if (pool.empty() && wanted > 0 && !settings_.callerWorks) {
    throw NoWorkerThread("cannot start a worker thread (" + refusal +
                         "): the memory or the number of threads this process may have is exhausted");
  }
  return pool;
}

void WorkerPool::startEach(unsigned wanted, const WorkerFactory& makeWorker, std::vector<std::jthread>& pool) {
  const bool limited = addressSpaceLimited();
  const unsigned fit = threadsWithRoom(wanted);
  for (unsigned t = 0; t < wanted; ++t) {
    if (t == fit || (limited && !roomForAnotherThread())) return;
    auto work = [this, &makeWorker] { this->work(makeWorker); };
    pool.push_back(settings_.start ? settings_.start(work) : startWorkerThread(work));
    if (limited && !awaitJobs(t + 1)) return;
  }
}

// The calling thread's watch until all `workers` have finished.
void WorkerPool::watchWorkers(unsigned workers, const RowWatch& watch) {
  auto lastReport = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (finished_.wait_for(lock, watch.checkEvery, [&] { return finishedWorkers_ == workers; })) return;
    }
    if (stop_.load(std::memory_order_relaxed)) continue;  // nothing more to report: wait for the jobs in hand
    try {
      if (watch.check) watch.check();
      if (watch.progress && std::chrono::steady_clock::now() - lastReport >= watch.reportEvery) {
        lastReport = std::chrono::steady_clock::now();
        watch.progress(static_cast<double>(done_.load(std::memory_order_relaxed)) /
                       static_cast<double>(settings_.jobs));
      }
    } catch (...) {
      watchFailure_ = std::current_exception();
      stop();
    }
  }
}

// Waits until the `workers`-th worker started has made its job or failed
// to; true when every worker so far has one and the run goes on. Under an
// address-space limit the next worker is started only after this, so that
// it finds the room the check before its start saw, not less for what the
// one before took meanwhile.
bool WorkerPool::awaitJobs(unsigned workers) {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return answers_ >= workers; });
  return unequipped_ == 0 && !stop_;
}

// Only once the workers have been joined: what follows is theirs until then.
void WorkerPool::rethrowFailure(unsigned workers) {
  if (watchFailure_) std::rethrow_exception(watchFailure_);
  if (failure_) std::rethrow_exception(failure_);
  if (workers == 0 || unequipped_ < workers) return;
  // Not one worker had memory for its job.
  if (settings_.callerWorks) std::rethrow_exception(shortOfMemory_);
  throw NoWorkerThread(
      "cannot start a worker thread (out of memory for its buffers): the memory this process may have is exhausted");
}

void WorkerPool::fail() {
  {
    const std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
  stop();
}

void WorkerPool::stop() {
  stop_ = true;
  if (wake_) wake_();
}

void WorkerPool::answer(bool hasJob) {
  const std::lock_guard lock(mutex_);
  ++answers_;
  if (!hasJob) ++unequipped_;
  answered_.notify_all();
}

void WorkerPool::finish() {
  const std::lock_guard lock(mutex_);
  ++finishedWorkers_;
  finished_.notify_all();
}

OrderedBlocks::OrderedBlocks(BlockSink& out, std::size_t first, std::size_t window, WorkerPool& pool,
                             std::function<void(std::size_t next)> written)
    : out_(out), window_(window), pool_(pool), written_(std::move(written)), slots_(window), nextToWrite_(first) {
  pool.setWake([this] {
    const std::scoped_lock lock(mutex_);
    changed_.notify_all();
  });
}

bool OrderedBlocks::awaitRoom(std::size_t position) {
  std::unique_lock lock(mutex_);
  while (!changed_.wait_for(lock, std::chrono::milliseconds(100),
                            [&] { return halted() || position < nextToWrite_ + window_; })) {
  }
  return !halted();
}

void OrderedBlocks::deliver(std::size_t position, std::vector<char>& text, std::size_t length, bool marked) {
  std::unique_lock lock(mutex_);
  // After a failure nothing more is written; after a stop from outside, the
  // blocks complete still are.
  if (failed_ || pool_.failing()) return;
  Slot& slot = slots_[position % window_];
  std::swap(slot.text, text);  // the slot's old buffer is reused for the next block
  slot.length = length;
  slot.marked = marked;
  slot.ready = true;
  if (!draining_) drain(lock);
}

// Writes every ready block that is next in order. One thread drains at a
// time and writes without the lock; the slot being written is not reused
// until nextToWrite_ moves past it.
void OrderedBlocks::drain(std::unique_lock<std::mutex>& lock) {
  draining_ = true;
  for (Slot* slot = &slots_[nextToWrite_ % window_]; slot->ready && !pool_.failing();
       slot = &slots_[nextToWrite_ % window_]) {
    lock.unlock();
    std::exception_ptr failure;
    try {
      // Whole blocks reach the file: an interrupted run resumes after them.
      out_.writeBlock(std::string_view(slot->text.data(), slot->length));
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure) {
      failed_ = true;
      draining_ = false;
      changed_.notify_all();
      std::rethrow_exception(failure);
    }
    slot->ready = false;
    if (slot->marked) ++markedWritten_;
    ++nextToWrite_;
    if (written_) written_(nextToWrite_);
    changed_.notify_all();
  }
  draining_ = false;
  changed_.notify_all();
}

MatrixRows::MatrixRows(void* data, std::size_t rows, std::size_t length, bool single, Layout layout)
    : data_(data), rows_(rows), length_(length), single_(single), layout_(layout) {}

void MatrixRows::get(std::size_t i, std::span<double> row) const {
  const auto* values = static_cast<const double*>(data_);
  if (layout_ == Layout::kRows) {
    std::copy_n(values + i * length_, length_, row.begin());
    return;
  }
  for (std::size_t j = 0; j < length_; ++j) row[j] = values[j * rows_ + i];
}

void MatrixRows::put(std::size_t i, std::span<const double> row) const {
  if (single_) {
    float* out = static_cast<float*>(data_) + i * length_;
    for (std::size_t j = 0; j < length_; ++j) out[j] = static_cast<float>(row[j]);
    return;
  }
  auto* values = static_cast<double*>(data_);
  if (layout_ == Layout::kRows) {
    std::copy_n(row.begin(), length_, values + i * length_);
    return;
  }
  for (std::size_t j = 0; j < length_; ++j) values[j * rows_ + i] = row[j];
}

std::span<double> MatrixRows::row(std::size_t i) const { return {static_cast<double*>(data_) + i * length_, length_}; }

std::span<double> MatrixRows::column(std::size_t j) const { return {static_cast<double*>(data_) + j * rows_, rows_}; }

}  // namespace quorvane
