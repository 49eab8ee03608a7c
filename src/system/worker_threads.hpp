// Every worker thread the process starts, started here and counted: the
// counts let a test (or a hidden option of the program) see how many
// workers a run took, whatever the machine it runs on.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace quorvane {

// Starts a thread running `work`, counted while it runs. Throws
// std::system_error when the system refuses the thread, as std::jthread does.
std::jthread startWorkerThread(std::function<void()> work);

// Starts up to `count` threads each running `work`, as many as the system
// gives: under an address-space limit only while there is room for another
// (roomForAnotherThread), and none after the first it refuses. For a fork
// and join inside one step below src/run (a sweep's bands), whose work is
// shared out as it goes with the caller working too; the runs' jobs go
// through src/run's WorkerPool.
std::vector<std::jthread> startHelpers(unsigned count, const std::function<void()>& work);

struct WorkerThreadCounts {
  std::uint64_t started = 0;  // since the process began
  std::uint64_t running = 0;  // started and not yet at the end of their work
};
WorkerThreadCounts workerThreadCounts();

}  // namespace quorvane
