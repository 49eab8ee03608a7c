// The memory check of the result arrays.
#include "python/matrix_size.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace quorvane::python {
namespace {

// A "Key:  123 kB" line of /proc/meminfo or /proc/self/status, in bytes.
std::optional<std::uint64_t> kilobytesLine(const char* path, const std::string& wanted) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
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

std::uint64_t availableMemoryBytes() {
  std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
  if (const auto free = kilobytesLine("/proc/meminfo", "MemAvailable:")) {
    available = *free;
  } else {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  // ulimit -v and -d: past them an allocation fails whatever the machine has free.
  for (const auto& [resource, usedKey] : {std::pair{RLIMIT_AS, "VmSize:"}, std::pair{RLIMIT_DATA, "VmData:"}}) {
    if (const auto room = roomUnderLimit(resource, usedKey)) available = std::min(available, *room);
  }
  return available;
}

std::string sizeText(std::uint64_t bytes) {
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

void requireMatrixFits(std::size_t rows, std::size_t columns, std::size_t itemSize, const char* typeName,
                       std::uint64_t availableBytes) {
  // In long double: rows x columns x itemSize may pass 2^64 for absurd requests.
  const long double needed = static_cast<long double>(rows) * static_cast<long double>(columns) * itemSize;
  if (needed <= static_cast<long double>(availableBytes)) return;
  const std::uint64_t shown =
      needed >= 1.8e19L ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(needed);
  throw MatrixTooLarge("a " + std::to_string(rows) + " x " + std::to_string(columns) + " " + typeName +
                       " matrix needs " + sizeText(shown) + ", more than the " + sizeText(availableBytes) +
                       " of memory available");
}

}  // namespace quorvane::python
