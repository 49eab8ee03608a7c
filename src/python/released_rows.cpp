// The core's worker threads under the interpreter: the GIL released while
// they run, taken back by the waiting thread only to look at signals and to
// report progress.
#include "python/released_rows.hpp"

namespace py = pybind11;

namespace quorvane::python {
namespace {

// Stops the run for a Python exception. The exception itself stays set in the
// interpreter, where it was raised, rather than travelling inside a C++ one:
// its objects may only be touched with the GIL held, and the run unwinds
// without it.
struct PythonErrorSet {};

}  // namespace

void runRowsReleased(std::size_t rows, unsigned threads, const RowJobFactory& makeJob, const py::object& progress) {
  RowWatch watch;
  watch.check = [] {
    const py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0) throw PythonErrorSet{};
  };
  if (!progress.is_none()) {
    watch.progress = [&progress](double fraction) {
      const py::gil_scoped_acquire acquire;
      try {
        progress(fraction);
      } catch (py::error_already_set& e) {
        e.restore();
        throw PythonErrorSet{};
      }
    };
  }
  try {
    const py::gil_scoped_release release;
    runRows(rows, threads, makeJob, watch);
  } catch (const PythonErrorSet&) {
    throw py::error_already_set();  // the GIL is held again: the exception set above
  }
}

void runReleased(const std::function<void(const std::atomic<bool>& stop)>& work) {
  runRowsReleased(
      1, 1, [&work](const std::atomic<bool>& stop) -> RowJob { return [&work, &stop](std::size_t) { work(stop); }; },
      py::none());
}

}  // namespace quorvane::python
