// Reading the points a Python caller passes (sources, targets, a route's
// ends) and finding them among the grid's open points.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "grid/point.hpp"
#include "python/python_grid.hpp"

namespace quorvane::python {

// One point given as a pair of whole numbers, e.g. (5, 2) or numpy.array([5, 2]);
// on a grid placed on a lattice (cell_size, origin), a pair of real numbers,
// the cell's position on it. Throws pybind11::value_error for anything else.
Point pointArgument(const PythonGrid& grid, const pybind11::handle& value, const char* what);

// The open-point indices of `value`: a (k, 2) array or a sequence of pairs,
// in its order, repetitions kept; nullopt for None (every open point). Each
// point as pointArgument reads one.
// Throws InputError with the command line's message for a point that is not
// open, pybind11::value_error for a badly shaped argument.
std::optional<std::vector<std::size_t>> openIndicesArgument(PythonGrid& grid, const pybind11::object& value,
                                                            const char* what);

// `points` as the grid's queries give them: an (m, 2) int64 array of cell
// indices, or on a lattice a float64 array of the cells' positions on it.
pybind11::array pointsArray(const PythonGrid& grid, const std::vector<Point>& points);

// Costs in cells put in the grid's units: each above 0 times its cost unit.
void scaleCosts(const PythonGrid& grid, std::span<double> costs);

}  // namespace quorvane::python
