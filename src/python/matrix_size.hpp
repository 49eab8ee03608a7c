// Refusing a result array that cannot fit in memory, before it is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quorvane::python {

// Raised to Python as MemoryError.
class MatrixTooLarge : public std::runtime_error {
 public:
  explicit MatrixTooLarge(const std::string& message) : std::runtime_error(message) {}
};

// The memory the system could give this process now: MemAvailable from
// /proc/meminfo (or the physical memory where that cannot be read), less
// where the process's address-space or data limit (ulimit -v, -d) leaves
// less room than that.
std::uint64_t availableMemoryBytes();

// "1.5 GB", "730 MB", "12 kB": a size as messages show it.
std::string sizeText(std::uint64_t bytes);

// Throws MatrixTooLarge, with the size the matrix would need, when `rows` x
// `columns` entries of `itemSize` bytes named `typeName` exceed
// `availableBytes`.
void requireMatrixFits(std::size_t rows, std::size_t columns, std::size_t itemSize, const char* typeName,
                       std::uint64_t availableBytes);

}  // namespace quorvane::python
