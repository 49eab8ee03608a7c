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
// `columns` entries of `itemSize` bytes named `typeName`, and the `working`
// bytes the search that fills them takes beside them, exceed
// `availableBytes`. The message gives the search's share where it is a
// megabyte or more.
void requireMatrixFits(std::size_t rows, std::size_t columns, std::size_t itemSize, const char* typeName,
                       std::uint64_t availableBytes, std::uint64_t working = 0);

}  // namespace quorvane::python
