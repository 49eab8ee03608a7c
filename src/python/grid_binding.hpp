// Declares quorvane.Grid in the Python module.
#pragma once

#include <pybind11/pybind11.h>

namespace quorvane::python {

// Adds the Grid class to `module`.
void bindGrid(pybind11::module_& module);

}  // namespace quorvane::python
