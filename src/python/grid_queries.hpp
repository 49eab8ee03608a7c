// The queries of a quorvane.Grid, each returning NumPy arrays.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

#include "python/python_grid.hpp"
#include "run/matrix_plan.hpp"

namespace quorvane::python {

// How costs() (nearest > 0: nearest()) sweeps, batches and shares out a
// matrix of S sources and T targets: the plan the command line's run of the
// same question takes.
MatrixPlan matrixPlanOf(const PythonGrid& grid, std::size_t S, std::size_t T, double maxCost, std::size_t nearest,
                        unsigned threads);
// The same, as Grid._matrix_plan gives it for tests: ("sources" or
// "targets", batched, workers).
pybind11::tuple matrixPlanTuple(PythonGrid& grid, const pybind11::object& sources, const pybind11::object& targets,
                                const pybind11::object& maxCost, long k, unsigned threads);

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

// What surface() was asked: its starts (one point or several), the
// direction ("from" or "to"), the parts besides the costs, the cost limit
// (None: none) and the cells after which the sweep may stop (None: none).
struct SurfaceQuery {
  pybind11::object starts;
  std::string direction = "from";
  bool allocation = false;
  bool backlink = false;
  pybind11::object maxCost;
  pybind11::object stopAt;
};

// The [y, x] array of least costs from the nearest start (toward the
// cheapest, with direction "to"), then, as a tuple with it, the [y, x] uint8
// backlinks and the [y, x] int32 allocation when asked for.
pybind11::object surfaceOf(PythonGrid& grid, const SurfaceQuery& query);

}  // namespace quorvane::python
