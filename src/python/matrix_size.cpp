// The memory check of the result arrays.
#include "python/matrix_size.hpp"

#include <cstdio>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace quorvane::python {

std::uint64_t availableMemoryBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes = 0;
  std::string unit;
  while (meminfo >> key >> kilobytes >> unit) {
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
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
