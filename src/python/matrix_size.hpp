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

// Throws MatrixTooLarge, with the size the matrix would need, when `rows` x
// `columns` entries of `itemSize` bytes named `typeName` exceed
// `availableBytes`.
void requireMatrixFits(std::size_t rows, std::size_t columns, std::size_t itemSize, const char* typeName,
                       std::uint64_t availableBytes);

}  // namespace quorvane::python
