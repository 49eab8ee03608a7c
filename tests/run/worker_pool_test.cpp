// The worker pool: each job once, blocks written in order within their
// window, a worker's failure reaching the caller, refused threads taken in
// stride, and a stop from outside ending the run between jobs.
#include "run/worker_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "system/worker_threads.hpp"

namespace quorvane {
namespace {

struct JobFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Starts threads as the system would, refusing every one after `allowed`.
WorkerStart refusingAfter(unsigned allowed, unsigned& started) {
  return [allowed, &started](std::function<void()> work) {
    if (started == allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++started;
    return std::jthread(std::move(work));
  };
}

TEST(WorkerPool, EveryJobRunsExactlyOnceOnTheWorkersStarted) {
  // Threads refused after `allowed`: the run goes on with those started (and
  // the caller, where it works); a caller that only watches needs one.
  struct Case {
    std::size_t jobs;
    unsigned threads;
    bool callerWorks;
    unsigned allowed;
    unsigned workers;  // 0: NoWorkerThread
  };
  for (const Case& c :
       {Case{0, 4, true, 8, 0}, Case{1, 8, true, 8, 1}, Case{7, 3, true, 8, 3}, Case{500, 6, true, 2, 3},
        Case{500, 6, true, 0, 1}, Case{5, 16, false, 16, 5}, Case{500, 6, false, 2, 2}, Case{500, 6, false, 0, 0}}) {
    SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", threads " + std::to_string(c.threads) + ", caller " +
                 (c.callerWorks ? "works" : "watches") + ", allowed " + std::to_string(c.allowed));
    std::vector<std::atomic<int>> timesRun(c.jobs);
    std::atomic<unsigned> made{0};
    unsigned started = 0;
    WorkerPool pool(PoolSettings{.jobs = c.jobs,
                                 .threads = c.threads,
                                 .callerWorks = c.callerWorks,
                                 .stop = nullptr,
                                 .start = refusingAfter(c.allowed, started)});
    const WorkerFactory factory = [&](const std::atomic<bool>&) -> WorkerJob {
      ++made;
      return [&](std::size_t job) { ++timesRun[job]; };
    };
    if (c.workers == 0 && c.jobs > 0) {
      EXPECT_THROW(pool.run(factory), NoWorkerThread);
      for (std::size_t i = 0; i < c.jobs; ++i) EXPECT_EQ(timesRun[i], 0) << "job " << i;
      continue;
    }
    const PoolOutcome outcome = pool.run(factory);
    EXPECT_EQ(outcome.workers, c.workers);
    EXPECT_EQ(made, c.workers);
    EXPECT_EQ(started, c.workers - (c.callerWorks && c.workers > 0 ? 1 : 0));
    for (std::size_t i = 0; i < c.jobs; ++i) EXPECT_EQ(timesRun[i], 1) << "job " << i;
  }
}

TEST(WorkerPool, TheThreadsCountedAreTheWorkersBesidesAWorkingCaller) {
  const WorkerThreadCounts before = workerThreadCounts();
  WorkerPool pool(PoolSettings{.jobs = 100, .threads = 4, .callerWorks = true, .stop = nullptr, .start = {}});
  const auto caller = std::this_thread::get_id();
  std::atomic<int> onCaller{0};
  pool.run([&](const std::atomic<bool>&) -> WorkerJob {
    if (std::this_thread::get_id() == caller) ++onCaller;
    return [](std::size_t) {};
  });
  const WorkerThreadCounts after = workerThreadCounts();
  EXPECT_EQ(after.started - before.started, 3u);
  EXPECT_EQ(after.running, before.running);
  EXPECT_EQ(onCaller, 1);
}

// Blocks as written, and the most handed in and not yet written at once.
class RecordingSink : public BlockSink {
 public:
  explicit RecordingSink(std::size_t failAt = SIZE_MAX) : failAt_(failAt) {}
  void writeBlock(std::string_view rows) override {
    const std::scoped_lock lock(mutex_);
    if (written.size() == failAt_) throw JobFailed("disk full");
    written.emplace_back(rows);
    --pending;
  }
  void handingIn() {
    const std::scoped_lock lock(mutex_);
    mostPending = std::max(mostPending, ++pending);
  }
  std::vector<std::string> written;
  std::size_t mostPending = 0;

 private:
  std::mutex mutex_;
  std::size_t pending = 0;
  std::size_t failAt_;
};

std::string blockText(std::size_t position) { return "block " + std::to_string(position) + "\n"; }

TEST(WorkerPool, TheBlockSinkWritesInOrderWithinItsWindow) {
  struct Case {
    std::size_t first;  // blocks kept from before
    std::size_t end;
    unsigned threads;
    std::size_t window;
  };
  for (const Case& c : {Case{0, 300, 6, 2}, Case{5, 200, 3, 6}, Case{0, 50, 1, 2}, Case{10, 11, 4, 8}}) {
    SCOPED_TRACE("blocks " + std::to_string(c.first) + " to " + std::to_string(c.end) + ", window " +
                 std::to_string(c.window));
    RecordingSink out;
    std::vector<std::size_t> reported;
    std::atomic<bool> askedBeyond{false};
    const bool runsAhead = c.threads > 1 && c.end > c.first + c.window;
    WorkerPool pool(
        PoolSettings{.jobs = c.end - c.first, .threads = c.threads, .callerWorks = true, .stop = nullptr, .start = {}});
    OrderedBlocks sink(out, c.first, c.window, pool, [&](std::size_t next) { reported.push_back(next); });
    pool.run([&](const std::atomic<bool>&) -> WorkerJob {
      return [&](std::size_t job) {
        const std::size_t position = c.first + job;
        // The first block is handed in only once another worker asks for
        // room a window ahead, which it may not have until the first is
        // written: the others run ahead as far as the window lets them.
        if (position >= c.first + c.window) askedBeyond = true;
        while (position == c.first && runsAhead && !askedBeyond) std::this_thread::yield();
        if (!sink.awaitRoom(position)) return;
        std::string made = blockText(position);
        std::vector<char> text(made.begin(), made.end());
        out.handingIn();
        sink.deliver(position, text, made.size(), position % 3 == 0);
      };
    });
    ASSERT_EQ(out.written.size(), c.end - c.first);
    std::size_t marked = 0;
    for (std::size_t i = 0; i < out.written.size(); ++i) {
      EXPECT_EQ(out.written[i], blockText(c.first + i));
      EXPECT_EQ(reported[i], c.first + i + 1);
      if ((c.first + i) % 3 == 0) ++marked;
    }
    EXPECT_EQ(sink.nextToWrite(), c.end);
    EXPECT_EQ(sink.markedWritten(), marked);
    EXPECT_LE(out.mostPending, c.window);
  }
}

TEST(WorkerPool, AFailureOnAWorkerReachesTheCallerOnceAllHaveEnded) {
  // A job's exception, its factory's, or the sink's writing: each stops the
  // run, and the blocks written are a prefix of the run's, in order.
  enum class Where : std::uint8_t { kJob, kFactory, kWrite };
  for (const Where where : {Where::kJob, Where::kFactory, Where::kWrite}) {
    for (const bool callerWorks : {true, false}) {
      SCOPED_TRACE("failing in " + std::to_string(static_cast<int>(where)) + (callerWorks ? ", caller works" : ""));
      constexpr std::size_t kJobs = 2000;
      RecordingSink out(where == Where::kWrite ? 40 : SIZE_MAX);
      std::atomic<int> running{0};
      std::atomic<int> made{0};
      std::atomic<std::size_t> jobsRun{0};
      WorkerPool pool(
          PoolSettings{.jobs = kJobs, .threads = 4, .callerWorks = callerWorks, .stop = nullptr, .start = {}});
      OrderedBlocks sink(out, 0, 8, pool, {});
      const WorkerFactory factory = [&](const std::atomic<bool>&) -> WorkerJob {
        if (where == Where::kFactory && ++made == 2) throw JobFailed("no buffers");
        return [&](std::size_t job) {
          ++running;
          const struct Ended {
            std::atomic<int>& running;
            ~Ended() { --running; }
          } ended{running};
          ++jobsRun;
          if (where == Where::kJob && job == 40) throw JobFailed("job 40");
          // Until the factory's failure is in: the run would not end before it.
          while (where == Where::kFactory && !pool.failing()) std::this_thread::yield();
          if (!sink.awaitRoom(job)) return;
          const std::string block = blockText(job);
          std::vector<char> text(block.begin(), block.end());
          sink.deliver(job, text, block.size(), false);  // throws where the writing fails
        };
      };
      EXPECT_THROW(pool.run(factory), JobFailed);
      EXPECT_EQ(running, 0);  // no job runs after run() throws
      EXPECT_LT(jobsRun, kJobs);
      for (std::size_t i = 0; i < out.written.size(); ++i) EXPECT_EQ(out.written[i], blockText(i));
      if (where == Where::kWrite) {
        EXPECT_EQ(out.written.size(), 40u);
      }
    }
  }
}

TEST(WorkerPool, WithoutMemoryForAnyWorkerTheCallerIsTold) {
  for (const bool callerWorks : {true, false}) {
    SCOPED_TRACE(callerWorks ? "caller works" : "caller watches");
    WorkerPool pool(PoolSettings{.jobs = 50, .threads = 3, .callerWorks = callerWorks, .stop = nullptr, .start = {}});
    const WorkerFactory factory = [](const std::atomic<bool>&) -> WorkerJob { throw std::bad_alloc(); };
    if (callerWorks) {
      EXPECT_THROW(pool.run(factory), std::bad_alloc);
    } else {
      EXPECT_THROW(pool.run(factory), NoWorkerThread);
    }
  }
}

TEST(WorkerPool, AStopFromOutsideEndsTheRunBetweenJobs) {
  // Set by a job as a signal handler would: the run returns, the jobs begun
  // after it few, and the blocks written a prefix of the run's.
  for (const bool callerWorks : {true, false}) {
    SCOPED_TRACE(callerWorks ? "caller works" : "caller watches");
    constexpr std::size_t kJobs = 5000;
    std::atomic<bool> stop{false};
    std::atomic<int> begunAfterStop{0};
    RecordingSink out;
    WorkerPool pool(PoolSettings{.jobs = kJobs, .threads = 4, .callerWorks = callerWorks, .stop = &stop, .start = {}});
    OrderedBlocks sink(out, 0, 8, pool, {});
    pool.run([&](const std::atomic<bool>&) -> WorkerJob {
      return [&](std::size_t job) {
        if (stop) ++begunAfterStop;
        if (job == 30) stop = true;
        if (!sink.awaitRoom(job)) return;
        const std::string made = blockText(job);
        std::vector<char> text(made.begin(), made.end());
        sink.deliver(job, text, made.size(), false);
      };
    });
    EXPECT_TRUE(pool.jobsUnbegun());
    EXPECT_LE(begunAfterStop, 4);  // at most one a worker, taken as the stop came
    EXPECT_LT(out.written.size(), 40u);
    for (std::size_t i = 0; i < out.written.size(); ++i) EXPECT_EQ(out.written[i], blockText(i));
  }
}

TEST(WorkerPool, TheRowsSinkHoldsRowsByRowsOrByColumns) {
  // A 3 x 2 matrix: row i is {10 i, 10 i + 1}.
  std::vector<double> byColumns(6, 0.0);
  std::vector<double> byRows(6, 0.0);
  std::vector<float> floats(6, 0.0F);
  const MatrixRows columns(byColumns.data(), 3, 2, false, MatrixRows::Layout::kColumns);
  const MatrixRows rows(byRows.data(), 3, 2, false, MatrixRows::Layout::kRows);
  const MatrixRows single(floats.data(), 3, 2, true, MatrixRows::Layout::kRows);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<double> row{10.0 * static_cast<double>(i), 10.0 * static_cast<double>(i) + 1.0};
    columns.put(i, row);
    rows.put(i, row);
    single.put(i, row);
  }
  EXPECT_EQ(byColumns, (std::vector<double>{0, 10, 20, 1, 11, 21}));
  EXPECT_EQ(byRows, (std::vector<double>{0, 1, 10, 11, 20, 21}));
  EXPECT_EQ(floats, (std::vector<float>{0, 1, 10, 11, 20, 21}));
  std::vector<double> row(2);
  columns.get(2, row);
  EXPECT_EQ(row, (std::vector<double>{20, 21}));
  rows.get(1, row);
  EXPECT_EQ(row, (std::vector<double>{10, 11}));
  EXPECT_EQ(columns.column(1)[2], 21.0);
  EXPECT_EQ(rows.row(2)[1], 21.0);
}

}  // namespace
}  // namespace quorvane
