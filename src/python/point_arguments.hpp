// Reading the points a Python caller passes (sources, targets, a route's
// ends) and finding them among the grid's open points.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "grid/point.hpp"
#include "python/python_grid.hpp"

namespace quorvane::python {

// One point given as a pair of whole numbers, e.g. (5, 2) or numpy.array([5, 2]).
// Throws pybind11::value_error for anything else.
Point pointArgument(const pybind11::handle& value, const char* what);

// The open-point indices of `value`: a (k, 2) array or a sequence of pairs,
// in its order, repetitions kept; nullopt for None (every open point).
// Throws InputError with the command line's message for a point that is not
// open, pybind11::value_error for a badly shaped argument.
std::optional<std::vector<std::size_t>> openIndicesArgument(PythonGrid& grid, const pybind11::object& value,
                                                            const char* what);

}  // namespace quorvane::python
