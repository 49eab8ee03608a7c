// The queries of a quorvane.Grid, each returning NumPy arrays.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "python/python_grid.hpp"

namespace quorvane::python {

// (N, 2) int64: the open points in the grid's order.
pybind11::array openPointsArray(const PythonGrid& grid);

// The (sources, targets) cost matrix in `dtype` (float64 or float32), +inf
// where unreachable or dearer than `maxCost` (None: no limit).
pybind11::array costMatrix(PythonGrid& grid, const pybind11::object& sources, const pybind11::object& targets,
                           const pybind11::object& maxCost, unsigned threads, const pybind11::object& dtype,
                           const pybind11::object& progress);

// (indices, costs), each (sources, k): each source's k cheapest targets.
pybind11::tuple nearestTargets(PythonGrid& grid, long k, const pybind11::object& sources,
                               const pybind11::object& targets, unsigned threads, const pybind11::object& progress);

// (cost, (m, 2) int64 points) of the least-cost route from `a` to `b`;
// (inf, an empty (0, 2) array) when `b` cannot be reached.
pybind11::tuple routeBetween(PythonGrid& grid, const pybind11::object& a, const pybind11::object& b);

// The [y, x] array of least costs from `source`, and with `backlink` the
// [y, x] uint8 array of entering steps as a second element of a tuple.
pybind11::object surfaceFrom(PythonGrid& grid, const pybind11::object& source, const pybind11::object& maxCost,
                             bool backlink);

}  // namespace quorvane::python
