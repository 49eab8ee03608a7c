// Points from Python arguments.
#include "python/point_arguments.hpp"

#include <pybind11/numpy.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "grid/geo_reference.hpp"

namespace py = pybind11;

namespace quorvane::python {
namespace {

// Takes the value in 64 bits so that the range is tested before narrowing: 2147483648 throws here
// instead of wrapping to a negative cell index.
std::int32_t coordinate(std::int64_t value, const char* what) {
  if (value < INT32_MIN || value > INT32_MAX) {
    throw py::value_error(std::string(what) + ": coordinate " + std::to_string(value) +
                          " is outside the 32-bit integer range");
  }
  return static_cast<std::int32_t>(value);
}

// The values as a C-contiguous int64 array; only whole numbers pass.
py::array_t<std::int64_t> wholeNumbers(const py::handle& value, const char* what) {
  // ensure gives a null array, with the Python error cleared, when the value can't be converted,
  // so the test below must come before the dtype is read.
  const py::array raw = py::array::ensure(value);
  if (!raw) throw py::value_error(std::string(what) + " must be points (x, y) of whole numbers");
  const char kind = raw.dtype().kind();
  // NumPy makes [] a float64 array, so the kind counts only once there are elements; otherwise an
  // empty list of points would be refused for its dtype.
  if (raw.size() > 0 && kind != 'i' && kind != 'u') {
    throw py::value_error(std::string(what) + " must be points (x, y) of whole numbers, not of dtype " +
                          py::repr(raw.dtype()).cast<std::string>());
  }
  // forcecast would cut 1.5 down to 1 without complaint; the kind test above is what keeps
  // fractions from reaching it.
  return py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(raw);
}

// The values as a C-contiguous float64 array; only real numbers pass.
py::array_t<double> realNumbers(const py::handle& value, const char* what) {
  const py::array raw = py::array::ensure(value);
  if (!raw) throw py::value_error(std::string(what) + " must be points (x, y) of real numbers");
  const char kind = raw.dtype().kind();
  // Integers pass as well as floats, since a lattice position may happen to be whole; booleans,
  // complex numbers, strings and objects do not.
  if (raw.size() > 0 && kind != 'i' && kind != 'u' && kind != 'f') {
    throw py::value_error(std::string(what) + " must be points (x, y) of real numbers, not of dtype " +
                          py::repr(raw.dtype()).cast<std::string>());
  }
  return py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(raw);
}

// The cell at map position (x, y) on the grid's lattice, as the command
// line finds a listed point's.
Point latticeArgument(const CellPlacement& lattice, double x, double y, const char* what) {
  // The finiteness tests come first and short-circuit, so latticeCell is never handed a NaN or an
  // infinity; those end in the same error as a position between cells.
  const std::optional<Point> cell = std::isfinite(x) && std::isfinite(y) ? latticeCell(lattice, x, y) : std::nullopt;
  if (!cell) {
    throw py::value_error(std::string(what) + ": (" + shortestText(x) + ", " + shortestText(y) +
                          ") lies off the lattice of the points (cell_size " + shortestText(lattice.cellSize) +
                          ", origin (" + shortestText(lattice.originX) + ", " + shortestText(lattice.originY) + "))");
  }
  return *cell;
}

// Each point of `value`, a (k, 2) array or a sequence of pairs, as a cell.
template <typename Take>
void forEachPoint(const PythonGrid& grid, const py::handle& value, const char* what, const Take& take) {
  const auto shapeError = [what] {
    return py::value_error(std::string(what) + " must be a (k, 2) array or a sequence of points (x, y)");
  };
  // Returns false for an empty one-dimensional value, which holds no points, and throws for any
  // other wrong shape. An array of shape (0, 2) passes and the loops below simply run zero times.
  const auto check = [&](const py::array& numbers) {
    const bool empty = numbers.size() == 0 && numbers.ndim() == 1;  // [] has no second axis
    if (!empty && (numbers.ndim() != 2 || numbers.shape(1) != 2)) throw shapeError();
    return !empty;
  };
  if (grid.lattice().standard()) {
    const auto numbers = wholeNumbers(value, what);
    if (!check(numbers)) return;
    // unchecked<2> throws its own error unless the array has two axes, and its element reads skip
    // bounds checks, so both rest on check having passed.
    const auto view = numbers.unchecked<2>();
    for (py::ssize_t i = 0; i < view.shape(0); ++i) {
      // The total count goes along with each point so that the callback can reserve its storage at
      // the first one.
      take(Point{coordinate(view(i, 0), what), coordinate(view(i, 1), what)}, view.shape(0));
    }
    return;
  }
  const auto numbers = realNumbers(value, what);
  if (!check(numbers)) return;
  const auto view = numbers.unchecked<2>();
  for (py::ssize_t i = 0; i < view.shape(0); ++i) {
    take(latticeArgument(grid.lattice(), view(i, 0), view(i, 1), what), view.shape(0));
  }
}

}  // namespace

Point pointArgument(const PythonGrid& grid, const py::handle& value, const char* what) {
  // The lattice decides which numbers are accepted: (5.0, 2.0) is refused on a standard grid,
  // where points are cell indices, but read as a position on any other.
  if (grid.lattice().standard()) {
    const auto numbers = wholeNumbers(value, what);
    // The axis count is tested first because shape(0) has no meaning for a scalar. An empty list,
    // let through by wholeNumbers, is refused here.
    if (numbers.ndim() != 1 || numbers.shape(0) != 2) {
      throw py::value_error(std::string(what) + " must be one point (x, y)");
    }
    return Point{coordinate(numbers.at(0), what), coordinate(numbers.at(1), what)};
  }
  const auto numbers = realNumbers(value, what);
  if (numbers.ndim() != 1 || numbers.shape(0) != 2)
    throw py::value_error(std::string(what) + " must be one point (x, y)");
  return latticeArgument(grid.lattice(), numbers.at(0), numbers.at(1), what);
}

std::optional<std::vector<std::size_t>> openIndicesArgument(PythonGrid& grid, const py::object& value,
                                                            const char* what) {
  // None and [] stay distinct: None gives nullopt, while [] gives an engaged but empty vector.
  if (value.is_none()) return std::nullopt;
  std::vector<std::size_t> indices;
  forEachPoint(grid, value, what, [&](Point p, py::ssize_t count) {
    // True only at the first point, since each call that returns has added an index.
    if (indices.empty()) indices.reserve(static_cast<std::size_t>(count));
    // The first openIndex call may build the grid's index, which is why the grid is not const here
    // and the GIL must be held.
    indices.push_back(grid.openIndex(p));
  });
  return indices;
}

py::array pointsArray(const PythonGrid& grid, const std::vector<Point>& points) {
  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(points.size()), py::ssize_t{2}};
  const CellPlacement& lattice = grid.lattice();
  // Chooses the number type by the same test as pointArgument, so results come back in the kind of
  // coordinates the queries accept.
  if (lattice.standard()) {
    py::array_t<std::int64_t> array(shape);
    auto view = array.mutable_unchecked<2>();
    for (std::size_t i = 0; i < points.size(); ++i) {
      view(static_cast<py::ssize_t>(i), 0) = points[i].x;
      view(static_cast<py::ssize_t>(i), 1) = points[i].y;
    }
    return array;
  }
  py::array_t<double> array(shape);
  auto view = array.mutable_unchecked<2>();
  for (std::size_t i = 0; i < points.size(); ++i) {
    // With origin (100, 200) and cell size 5, cell (2, 3) comes out as (110, 215).
    const MapXY at = latticePosition(lattice, points[i]);
    view(static_cast<py::ssize_t>(i), 0) = at.x;
    view(static_cast<py::ssize_t>(i), 1) = at.y;
  }
  return array;
}

void scaleCosts(const PythonGrid& grid, std::span<double> costs) {
  const double unit = grid.costUnit();
  if (unit == 1) return;
  for (double& cost : costs) {
    // Zero and negative entries fail the test and keep their value, so a -1 marker would survive;
    // +inf passes it and stays +inf under a positive unit.
    if (cost > 0) cost *= unit;  // as the command line's answers: once, at the output
  }
}

}  // namespace quorvane::python
