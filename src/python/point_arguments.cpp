// Points from Python arguments.
#include "python/point_arguments.hpp"

#include <pybind11/numpy.h>

#include <cstdint>
#include <string>

namespace py = pybind11;

namespace quorvane::python {
namespace {

// Turns Python values into Points, or into indices among the grid's open points. Both entry points
// first get an int64 array from wholeNumbers, then check its shape, then narrow each number to 32
// bits with coordinate. pointArgument stops there and doesn't ask whether the point is open, while
// openIndicesArgument looks each point up in the grid. `what` names the argument in messages.
std::int32_t coordinate(std::int64_t value, const char* what) {
  if (value < INT32_MIN || value > INT32_MAX) {
    throw py::value_error(std::string(what) + ": coordinate " + std::to_string(value) +
                          " is outside the 32-bit integer range");
  }
  return static_cast<std::int32_t>(value);
}

// The values as a C-contiguous int64 array; only whole numbers pass.
py::array_t<std::int64_t> wholeNumbers(const py::handle& value, const char* what) {
  const py::array raw = py::array::ensure(value);
  if (!raw) throw py::value_error(std::string(what) + " must be points (x, y) of whole numbers");
  const char kind = raw.dtype().kind();
  // An empty list becomes a float64 array in NumPy, so the dtype counts only when there are
  // elements. Booleans have kind 'b' and are refused.
  if (raw.size() > 0 && kind != 'i' && kind != 'u') {
    throw py::value_error(std::string(what) + " must be points (x, y) of whole numbers, not of dtype " +
                          py::repr(raw.dtype()).cast<std::string>());
  }
  return py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(raw);
}

}  // namespace

Point pointArgument(const py::handle& value, const char* what) {
  const auto numbers = wholeNumbers(value, what);
  if (numbers.ndim() != 1 || numbers.shape(0) != 2) {
    throw py::value_error(std::string(what) + " must be one point (x, y)");
  }
  return Point{coordinate(numbers.at(0), what), coordinate(numbers.at(1), what)};
}

std::optional<std::vector<std::size_t>> openIndicesArgument(PythonGrid& grid, const py::object& value,
                                                            const char* what) {
  if (value.is_none()) return std::nullopt;
  const auto numbers = wholeNumbers(value, what);
  const bool empty = numbers.size() == 0 && numbers.ndim() == 1;  // [] has no second axis
  // A (0, 2) array isn't `empty` but passes here, and the loop then adds nothing; (0, 3) is
  // refused.
  if (!empty && (numbers.ndim() != 2 || numbers.shape(1) != 2)) {
    throw py::value_error(std::string(what) + " must be a (k, 2) array or a sequence of points (x, y)");
  }
  std::vector<std::size_t> indices;
  if (empty) return indices;
  indices.reserve(static_cast<std::size_t>(numbers.shape(0)));
  // unchecked<2> drops the bounds checks, so it relies on the shape test above.
  const auto view = numbers.unchecked<2>();
  for (py::ssize_t i = 0; i < view.shape(0); ++i) {
    indices.push_back(grid.openIndex(Point{coordinate(view(i, 0), what), coordinate(view(i, 1), what)}));
  }
  return indices;
}

}  // namespace quorvane::python
