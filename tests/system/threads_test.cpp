// The default thread count: the CPUs this process may run on, capped by a
// cgroup CPU quota; and the count of worker threads started.
#include "system/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "system/worker_threads.hpp"

namespace quorvane {
namespace {

TEST(CpuQuota, CpuMaxTextGivesTheCpusItAllowsRoundedUp) {
  const struct {
    std::string text;
    std::optional<unsigned> cpus;
  } cases[] = {
      {"max 100000\n", std::nullopt},  // no quota
      {"150000 100000\n", 2u},
      {"50000 100000\n", 1u},
      {"200000 100000", 2u},
      {"200001 100000\n", 3u},
      {"100000 50000\n", 2u},
      {"", std::nullopt},
      {"garbage", std::nullopt},
      {"150000", std::nullopt},  // no period
      {"150000 0\n", std::nullopt},
      {"0 100000\n", std::nullopt},
      {"-5 100000\n", std::nullopt},
      {"15x 100000\n", std::nullopt},
      {"150000 100000 7\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("cpu.max text '" + c.text + "'");
    EXPECT_EQ(cpuQuotaLimit(c.text), c.cpus);
  }
}

TEST(ThreadCount, TheDefaultFollowsTheAffinityMask) {
  // Confined to one CPU (the first this thread may use), the default is one
  // thread whatever the machine has; a count asked for stays as it is.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned confined = resolveThreadCount(0);
  const unsigned asked = resolveThreadCount(6);
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(confined, 1u);
  EXPECT_EQ(asked, 6u);
  EXPECT_LE(resolveThreadCount(0), static_cast<unsigned>(CPU_COUNT(&allowed)));
}

TEST(WorkerThreads, EachStartIsCountedAndRunsUntilItsWorkEnds) {
  const WorkerThreadCounts before = workerThreadCounts();
  std::vector<std::jthread> workers;
  std::atomic<bool> release{false};
  for (int i = 0; i < 3; ++i) {
    workers.push_back(startWorkerThread([&] { release.wait(false); }));
  }
  const WorkerThreadCounts during = workerThreadCounts();
  release = true;
  release.notify_all();
  workers.clear();
  const WorkerThreadCounts after = workerThreadCounts();
  EXPECT_EQ(during.started - before.started, 3u);
  EXPECT_EQ(during.running - before.running, 3u);
  EXPECT_EQ(after.started - before.started, 3u);
  EXPECT_EQ(after.running, before.running);
}

}  // namespace
}  // namespace quorvane
