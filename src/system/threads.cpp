// The CPUs this process may use: its affinity mask, capped by the CPU quota
// of every control group it lies in. The one place the thread default is read.
#include "system/threads.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <thread>

namespace quorvane {
namespace {

// The CPUs in the affinity mask, or 0 where it cannot be read. The mask is
// sized up until the kernel's fits: a machine may have more than CPU_SETSIZE.
unsigned affinityCpuCount() {
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
    if (set == nullptr) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
    const int got = sched_getaffinity(0, size, set);
    const int error = errno;
    const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0) return static_cast<unsigned>(count);
    if (error != EINVAL) return 0;
  }
  return 0;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The smallest CPU quota of this process's cgroup v2 group and the groups
// above it (a quota set on a parent binds its children too).
std::optional<unsigned> cgroupCpuLimit() {
  const std::filesystem::path root = "/sys/fs/cgroup";
  std::string group;
  std::ifstream membership("/proc/self/cgroup");
  for (std::string line; std::getline(membership, line);) {
    if (line.starts_with("0::")) group = line.substr(3);
  }
  std::optional<unsigned> limit;
  const auto take = [&limit](const std::filesystem::path& dir) {
    const std::optional<unsigned> quota = cpuQuotaLimit(fileText(dir / "cpu.max"));
    if (quota && (!limit || *quota < *limit)) limit = quota;
  };
  std::filesystem::path dir = (root / std::filesystem::path(group).relative_path()).lexically_normal();
  const std::string rootText = root.string();
  while (dir.string().starts_with(rootText) && dir.string().size() > rootText.size() + 1) {
    take(dir);
    dir = dir.parent_path();
  }
  take(root);  // the group's own file when the group lies in a namespace of its own ("0::/")
  return limit;
}

}  // namespace

std::optional<unsigned> cpuQuotaLimit(std::string_view cpuMax) {
  while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) cpuMax.remove_suffix(1);
  const std::size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view quotaText = cpuMax.substr(0, space);
  const std::string_view periodText = cpuMax.substr(space + 1);
  const auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
  };
  const std::optional<std::uint64_t> quota = number(quotaText);
  const std::optional<std::uint64_t> period = number(periodText);
  if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
  const std::uint64_t cpus = (*quota + *period - 1) / *period;
  return static_cast<unsigned>(std::min<std::uint64_t>(cpus, 1u << 20));
}

unsigned usableCpuCount() {
  unsigned cpus = affinityCpuCount();
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  if (const std::optional<unsigned> quota = cgroupCpuLimit(); quota && *quota < cpus) cpus = *quota;
  return std::max(1u, cpus);
}

unsigned resolveThreadCount(unsigned requested) { return requested != 0 ? requested : usableCpuCount(); }

}  // namespace quorvane
