// runRows: one job per row of a result (or per batch of rows), spread over
// worker threads while the interpreter stays free and Ctrl-C stays prompt.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <functional>

namespace quorvane::python {

// What one worker does for one row; made by the factory once per worker, on
// that worker's thread, so each holds its own search buffers.
using RowJob = std::function<void(std::size_t row)>;
using RowJobFactory = std::function<RowJob()>;

// Runs the job of every row in [0, rows) on `threads` worker threads (0: one
// per hardware thread, as on the command line), each taking the next row as
// it becomes free. The calling thread must hold the GIL: it releases it while
// the workers run and takes it back only for moments, every few
// milliseconds, to let Python handle signals (a Ctrl-C raises
// KeyboardInterrupt there) and to call `progress`, unless it is None, with
// the fraction of rows done; it is called with 1.0 once all are.
//
// A Python exception from either stops the workers after their current rows
// and is raised as pybind11::error_already_set; a C++ exception from a job
// stops them too and is rethrown.
void runRows(std::size_t rows, unsigned threads, const RowJobFactory& makeJob, const pybind11::object& progress);

}  // namespace quorvane::python
