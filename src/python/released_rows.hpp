// The core's worker pool (runRows) run with the interpreter released: the
// interpreter free while the workers run, and Ctrl-C still prompt.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstddef>
#include <functional>

#include "run/parallel_rows.hpp"

namespace quorvane::python {

// Runs the job of every row in [0, rows) on `threads` worker threads (0: one
// per CPU this process may use, as on the command line), as runRows does.
// The calling thread must hold the GIL: it releases it while the workers run
// and takes it back only for moments, every few milliseconds, to let Python
// handle signals (a Ctrl-C raises KeyboardInterrupt there) and to call
// `progress`, unless it is None, with the fraction of rows done; it is called
// with 1.0 once all are.
//
// A Python exception from either stops the workers after their current rows
// and is raised as pybind11::error_already_set; a C++ exception from a job
// stops them too and is rethrown.
void runRowsReleased(std::size_t rows, unsigned threads, const RowJobFactory& makeJob,
                     const pybind11::object& progress);

// Runs `work` on a worker thread while the calling thread (holding the GIL)
// watches for signals as runRowsReleased does: for a long set-up before the rows,
// such as a large grid's step graph. `work` is given the stop flag, set once
// a Python exception is to end the call; that exception is then raised here
// as pybind11::error_already_set whatever `work` did with the flag.
void runReleased(const std::function<void(const std::atomic<bool>& stop)>& work);

}  // namespace quorvane::python
