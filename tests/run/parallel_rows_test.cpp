// Rows spread over worker threads: each run once, and a failure anywhere (a
// row's job or the caller's watch) ends every worker and reaches the caller.
#include "run/parallel_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "system/threads.hpp"
#include "system/worker_threads.hpp"

namespace quorvane {
namespace {

using std::chrono::milliseconds;

// Rows that would take seconds, were the run not stopped after a few of them.
constexpr std::size_t kLongRun = 2000;
constexpr auto kRowTime = milliseconds(1);

struct JobFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Interrupted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the jobs of a run did, counted by the jobs themselves.
struct Record {
  explicit Record(std::size_t rows) : timesRun(rows) {}
  std::vector<std::atomic<int>> timesRun;
  std::atomic<int> jobsMade{0};
  std::atomic<int> running{0};         // rows begun and not yet ended
  std::atomic<bool> stopAsked{false};  // set just before the throw that stops the run
  std::atomic<int> begunAfterStop{0};
};

// A factory whose jobs count their rows in `record` and then call `row`.
template <typename Row>
RowJobFactory counting(Record& record, Row row) {
  return [&record, row](const std::atomic<bool>&) -> RowJob {
    ++record.jobsMade;
    return [&record, row](std::size_t i) {
      ++record.running;
      if (record.stopAsked) ++record.begunAfterStop;
      ++record.timesRun[i];
      try {
        row(i);
      } catch (...) {
        --record.running;
        throw;
      }
      --record.running;
    };
  };
}

TEST(ParallelRows, EveryRowRunsExactlyOnceWithOneJobPerWorker) {
  struct Case {
    std::size_t rows;
    unsigned threads;
    int workers;
  };
  const unsigned usable = resolveThreadCount(0);
  for (const Case& c : {Case{0, 4, 0}, Case{1, 8, 1}, Case{7, 3, 3}, Case{5, 16, 5}, Case{3000, 8, 8}, Case{500, 1, 1},
                        Case{1000, 0, static_cast<int>(std::min(1000u, usable))}}) {
    SCOPED_TRACE("rows " + std::to_string(c.rows) + ", threads " + std::to_string(c.threads));
    Record record(c.rows);
    std::vector<double> reported;
    RowWatch watch;
    watch.progress = [&reported](double fraction) { reported.push_back(fraction); };
    const WorkerThreadCounts before = workerThreadCounts();
    runRows(c.rows, c.threads, counting(record, [](std::size_t) {}), watch);
    const WorkerThreadCounts after = workerThreadCounts();

    EXPECT_EQ(record.jobsMade, c.workers);
    EXPECT_EQ(after.started - before.started, static_cast<std::uint64_t>(c.workers));  // a thread per job
    EXPECT_EQ(after.running, before.running);                                          // every one ended
    for (std::size_t i = 0; i < c.rows; ++i) EXPECT_EQ(record.timesRun[i], 1) << "row " << i;
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 1.0);
  }
}

TEST(ParallelRows, TheWatchRunsOnTheCallingThreadWhileWorkersRun) {
  // Row 0 lasts until the watch has been called a few times during the run,
  // so the run ends only if the caller watches while the workers work.
  const auto caller = std::this_thread::get_id();
  std::atomic<int> checks{0};
  std::atomic<int> reports{0};
  std::atomic<bool> offThread{false};
  std::vector<double> reported;
  RowWatch watch;
  watch.checkEvery = milliseconds(1);
  watch.reportEvery = milliseconds(0);
  watch.check = [&] {
    if (std::this_thread::get_id() != caller) offThread = true;
    ++checks;
  };
  watch.progress = [&](double fraction) {
    if (std::this_thread::get_id() != caller) offThread = true;
    reported.push_back(fraction);
    ++reports;
  };
  Record record(64);
  runRows(64, 4,
          counting(record,
                   [&](std::size_t i) {
                     while (i == 0 && (checks < 3 || reports < 3)) std::this_thread::sleep_for(kRowTime);
                   }),
          watch);

  EXPECT_FALSE(offThread);
  ASSERT_GE(reported.size(), 4u);
  for (std::size_t k = 1; k < reported.size(); ++k) EXPECT_LE(reported[k - 1], reported[k]);
  EXPECT_GE(reported.front(), 0.0);
  EXPECT_EQ(reported.back(), 1.0);
}

TEST(ParallelRows, AJobThatThrowsStopsAllWorkersAndItsErrorComesBack) {
  for (const std::size_t failing : {std::size_t{0}, std::size_t{40}}) {
    SCOPED_TRACE("failing row " + std::to_string(failing));
    Record record(kLongRun);
    std::vector<double> reported;
    RowWatch watch;
    watch.progress = [&reported](double fraction) { reported.push_back(fraction); };
    try {
      runRows(kLongRun, 8,
              counting(record,
                       [&](std::size_t i) {
                         if (i == failing) {
                           record.stopAsked = true;
                           throw JobFailed("row " + std::to_string(i));
                         }
                         std::this_thread::sleep_for(kRowTime);
                       }),
              watch);
      FAIL() << "the job's exception did not come back";
    } catch (const JobFailed& e) {
      EXPECT_EQ(std::string(e.what()), "row " + std::to_string(failing));
    }
    // Every worker has ended, having begun few rows once the failure was
    // raised: the rest of the run would be some two thousand.
    EXPECT_EQ(record.running, 0);
    EXPECT_LT(record.begunAfterStop, static_cast<int>(kLongRun / 10));
    for (const double fraction : reported) EXPECT_LT(fraction, 1.0);  // never reported as done
  }
}

TEST(ParallelRows, AFactoryThatThrowsStopsTheRun) {
  std::atomic<int> made{0};
  std::atomic<std::size_t> rowsRun{0};
  const RowJobFactory makeJob = [&](const std::atomic<bool>&) -> RowJob {
    if (++made == 2) throw JobFailed("no buffers");
    return [&](std::size_t) {
      ++rowsRun;
      std::this_thread::sleep_for(kRowTime);
    };
  };
  EXPECT_THROW(runRows(kLongRun, 4, makeJob, RowWatch{}), JobFailed);
  EXPECT_LT(rowsRun, kLongRun);
}

TEST(ParallelRows, AWatchThatThrowsStopsTheRunAndItsErrorComesBack) {
  // The interrupt is raised from either callback: a check (Ctrl-C) or a report.
  for (const bool fromProgress : {false, true}) {
    SCOPED_TRACE(fromProgress ? "progress" : "check");
    Record record(kLongRun);
    std::atomic<int> callsAfterStop{0};
    const auto interrupt = [&] {
      if (record.stopAsked) ++callsAfterStop;
      if (record.running > 0 && !record.stopAsked) {  // once the workers are busy
        record.stopAsked = true;
        throw Interrupted("stop");
      }
    };
    RowWatch watch;
    watch.checkEvery = milliseconds(1);
    watch.reportEvery = milliseconds(0);
    if (fromProgress) {
      watch.progress = [&](double) { interrupt(); };
    } else {
      watch.check = interrupt;
    }
    EXPECT_THROW(
        runRows(kLongRun, 8, counting(record, [](std::size_t) { std::this_thread::sleep_for(kRowTime); }), watch),
        Interrupted);
    EXPECT_EQ(record.running, 0);
    EXPECT_LT(record.begunAfterStop, static_cast<int>(kLongRun / 10));
    EXPECT_EQ(callsAfterStop, 0);  // not called again, not even for the end of the run
  }
}

TEST(ParallelRows, ARowThatWatchesTheStopFlagIsLeftWhenTheRunStops) {
  // Each row would run forever but for the flag: the run ends only if every
  // worker's job was handed the flag the watch's throw sets.
  std::atomic<int> rowsBegun{0};
  std::atomic<int> rowsLeft{0};
  const RowJobFactory makeJob = [&](const std::atomic<bool>& stop) -> RowJob {
    return [&](std::size_t) {
      ++rowsBegun;
      while (!stop.load()) std::this_thread::sleep_for(kRowTime);
      ++rowsLeft;
    };
  };
  RowWatch watch;
  watch.checkEvery = milliseconds(1);
  watch.check = [&] {
    if (rowsBegun == 3) throw Interrupted("stop");
  };
  EXPECT_THROW(runRows(kLongRun, 3, makeJob, watch), Interrupted);
  EXPECT_EQ(rowsBegun, 3);
  EXPECT_EQ(rowsLeft, 3);
}

TEST(ParallelRows, TheWatchsErrorWinsOverAJobsThatFollowsIt) {
  // A job failing as the run stops for an interrupt must not hide the interrupt.
  Record record(kLongRun);
  RowWatch watch;
  watch.checkEvery = milliseconds(1);
  watch.check = [&] {
    if (record.running == 0) return;
    record.stopAsked = true;
    throw Interrupted("stop");
  };
  EXPECT_THROW(runRows(kLongRun, 4,
                       counting(record,
                                [&](std::size_t) {
                                  while (!record.stopAsked) std::this_thread::sleep_for(kRowTime);
                                  throw JobFailed("row failed while stopping");
                                }),
                       watch),
               Interrupted);
  EXPECT_EQ(record.running, 0);
}

TEST(ParallelRows, ARunGoesOnWithTheWorkersTheSystemAllows) {
  // The system refuses every thread after the first `allowed`, as a low
  // memory or thread limit does: those share every row; with none, no row runs.
  for (const unsigned allowed : {0u, 1u, 3u}) {
    SCOPED_TRACE("threads allowed " + std::to_string(allowed));
    unsigned started = 0;
    const WorkerStart start = [&](std::function<void()> work) {
      if (started == allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++started;
      return std::jthread(std::move(work));
    };
    Record record(500);
    std::vector<double> reported;
    RowWatch watch;
    watch.progress = [&reported](double fraction) { reported.push_back(fraction); };
    const auto run = [&] {
      runRows(500, 8, counting(record, [](std::size_t) { std::this_thread::sleep_for(std::chrono::microseconds(20)); }),
              watch, start);
    };
    if (allowed == 0) {
      try {
        run();
        FAIL() << "a run without workers returned";
      } catch (const NoWorkerThread& e) {
        EXPECT_NE(std::string(e.what()).find("cannot start a worker thread"), std::string::npos) << e.what();
      }
      EXPECT_EQ(record.jobsMade, 0);
      for (std::size_t i = 0; i < 500; ++i) EXPECT_EQ(record.timesRun[i], 0) << "row " << i;
      continue;
    }
    run();
    EXPECT_EQ(record.jobsMade, static_cast<int>(allowed));
    for (std::size_t i = 0; i < 500; ++i) EXPECT_EQ(record.timesRun[i], 1) << "row " << i;
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 1.0);
  }
}

TEST(ParallelRows, WorkersWithoutMemoryForTheirJobsLeaveTheRowsToTheOthers) {
  // A factory that cannot get its buffers throws std::bad_alloc: the workers
  // equipped before it take every row; with none equipped, no row runs and
  // the run says why.
  for (const int equipped : {0, 1, 2}) {
    SCOPED_TRACE("workers equipped " + std::to_string(equipped));
    std::atomic<int> made{0};
    std::atomic<int> refused{0};
    std::vector<std::atomic<int>> timesRun(300);
    const RowJobFactory makeJob = [&](const std::atomic<bool>&) -> RowJob {
      if (made == equipped) {
        ++refused;
        throw std::bad_alloc();
      }
      ++made;
      return [&](std::size_t i) { ++timesRun[i]; };
    };
    if (equipped == 0) {
      try {
        runRows(300, 8, makeJob, RowWatch{});
        FAIL() << "a run without jobs returned";
      } catch (const NoWorkerThread& e) {
        EXPECT_NE(std::string(e.what()).find("out of memory for its buffers"), std::string::npos) << e.what();
      }
      for (const auto& times : timesRun) EXPECT_EQ(times, 0);
    } else {
      runRows(300, 8, makeJob, RowWatch{});
      for (const auto& times : timesRun) EXPECT_EQ(times, 1);
    }
    EXPECT_EQ(made, equipped);
    EXPECT_GE(refused, 1);
  }
}

TEST(ParallelRows, AStartThatFailsOtherwiseStopsTheWorkersStarted) {
  // Only a refused thread is taken in stride: any other failure ends the run.
  int started = 0;
  const WorkerStart start = [&](std::function<void()> work) {
    if (started == 2) throw JobFailed("not a thread limit");
    ++started;
    return std::jthread(std::move(work));
  };
  Record record(kLongRun);
  EXPECT_THROW(
      runRows(kLongRun, 4, counting(record, [](std::size_t) { std::this_thread::sleep_for(kRowTime); }), {}, start),
      JobFailed);
  EXPECT_EQ(record.running, 0);
  int rowsRun = 0;
  for (const auto& times : record.timesRun) rowsRun += times;
  EXPECT_LT(rowsRun, static_cast<int>(kLongRun));
}

}  // namespace
}  // namespace quorvane
