// The POSIX (and Linux /proc) answers to how much memory there is.
#include "system/memory.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

#include "system/file_system.hpp"

namespace quorvane {
namespace {

// A "Key:  123 kB" line of /proc/meminfo or /proc/self/status, in bytes.
std::optional<std::uint64_t> kilobytesLine(const char* path, const std::string& wanted) {
  // Both files are a few kilobytes; the keys wanted come early.
  const std::optional<std::string> text = readFileHead(path, 64 * 1024);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    std::uint64_t kilobytes = 0;
    if (words >> key >> kilobytes && key == wanted) return kilobytes * 1024;
  }
  return std::nullopt;
}

// What the process may still map under `resource`'s limit, given the amount
// of it that is already in use (`usedKey` of /proc/self/status). An
// interpreter with NumPy loaded holds hundreds of megabytes of address space
// before it asks for anything, so the limit alone would overstate the room.
std::optional<std::uint64_t> roomUnderLimit(int resource, const char* usedKey) {
  struct rlimit limit {};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const auto allowed = static_cast<std::uint64_t>(limit.rlim_cur);
  const std::uint64_t used = kilobytesLine("/proc/self/status", usedKey).value_or(0);
  return used < allowed ? allowed - used : 0;
}

}  // namespace

std::uint64_t memoryAvailable() {
  std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
  if (const auto free = kilobytesLine("/proc/meminfo", "MemAvailable:")) {
    available = *free;
  } else {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  // ulimit -v and -d: past them an allocation fails whatever the machine has free.
  for (const auto& [resource, usedKey] : {std::pair{RLIMIT_AS, "VmSize:"}, std::pair{RLIMIT_DATA, "VmData:"}}) {
    if (const auto room = roomUnderLimit(resource, usedKey)) available = std::min(available, *room);
  }
  return available;
}

void preferLargePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // Only the whole large pages inside the range: the hint covers pages, and
  // a buffer smaller than one gains nothing.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (begin + bytes) & ~(kLargePage - 1);
  if (data == nullptr || end <= first) return;
  madvise(static_cast<char*>(data) + (first - begin), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

std::string memoryText(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  auto value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1000 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.3g %s", value, kUnits[unit]);
  return text;
}

}  // namespace quorvane
