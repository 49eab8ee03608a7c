// The memory check of the result arrays.
#include "python/matrix_size.hpp"

#include <limits>

#include "system/memory.hpp"

namespace quorvane::python {
namespace {

// In long double: rows x columns x itemSize may pass 2^64 for absurd requests.
std::uint64_t shownBytes(long double bytes) {
  return bytes >= 1.8e19L ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(bytes);
}

}  // namespace

void requireMatrixFits(std::size_t rows, std::size_t columns, std::size_t itemSize, const char* typeName,
                       std::uint64_t availableBytes, std::uint64_t working) {
  const long double matrix = static_cast<long double>(rows) * static_cast<long double>(columns) * itemSize;
  const long double needed = matrix + static_cast<long double>(working);
  if (needed <= static_cast<long double>(availableBytes)) return;
  // The search's share is named where it is a megabyte or more.
  constexpr std::uint64_t kShownWorking = 1000000;
  const std::string search = working >= kShownWorking ? " and its search " + memoryText(working) + " more, " +
                                                            memoryText(shownBytes(needed)) + " in all"
                                                      : "";
  throw MatrixTooLarge("a " + std::to_string(rows) + " x " + std::to_string(columns) + " " + typeName +
                       " matrix needs " + memoryText(shownBytes(matrix)) + search + ", more than the " +
                       memoryText(availableBytes) + " of memory available");
}

}  // namespace quorvane::python
