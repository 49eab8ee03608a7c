// Grid.escapeways: each place's two routes to two different refuges that
// share no cell but the place, as the command line's escapeways table.
#pragma once

#include <pybind11/pybind11.h>

#include "python/python_grid.hpp"

namespace quorvane::python {

// A dict of the table's columns, one entry per place in their order: x, y
// (int64), refuge1, refuge2 (int64, -1 for no route), cost1, cost2 (float64,
// +inf for no route), status (a list of "ok", "one", "none", "over"), and
// route1, route2 (lists of (m, 2) int64 arrays of cells, the place first;
// empty for no route). `limit` None or the dearest a route may cost.
pybind11::dict escapewaysTable(PythonGrid& grid, const pybind11::object& places, const pybind11::object& refuges,
                               const pybind11::object& limit);

}  // namespace quorvane::python
