// How many worker threads a computation takes: the CPUs this process may run
// on, which on a shared machine (a scheduler's job, a container) are fewer
// than the machine has.
#pragma once

#include <optional>
#include <string_view>

namespace quorvane {

// `requested`, or usableCpuCount() for 0.
unsigned resolveThreadCount(unsigned requested);

// The CPUs in this process's affinity mask (taskset, a job's cpuset), fewer
// where a CPU quota of its control group (cgroup v2) allows less time than
// that; at least 1.
unsigned usableCpuCount();

// The CPUs a cgroup v2 cpu.max text ("QUOTA PERIOD", in microseconds) allows,
// rounded up: "150000 100000" allows 2. None for "max PERIOD" (no quota) and
// for text that is not of that form.
std::optional<unsigned> cpuQuotaLimit(std::string_view cpuMax);

}  // namespace quorvane
