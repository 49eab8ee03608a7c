// The memory check of the result arrays.
#include "python/matrix_size.hpp"

#include <limits>

#include "system/memory.hpp"

namespace quorvane::python {
void requireMatrixFits(std::size_t rows, std::size_t columns, std::size_t itemSize, const char* typeName,
                       std::uint64_t availableBytes) {
  // In long double: rows x columns x itemSize may pass 2^64 for absurd requests.
  const long double needed = static_cast<long double>(rows) * static_cast<long double>(columns) * itemSize;
  if (needed <= static_cast<long double>(availableBytes)) return;
  const std::uint64_t shown =
      needed >= 1.8e19L ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(needed);
  throw MatrixTooLarge("a " + std::to_string(rows) + " x " + std::to_string(columns) + " " + typeName +
                       " matrix needs " + memoryText(shown) + ", more than the " + memoryText(availableBytes) +
                       " of memory available");
}

}  // namespace quorvane::python
