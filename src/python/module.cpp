// quorvane._core: the compiled part of the quorvane package.
#include <pybind11/pybind11.h>

#include "grid/cell.hpp"
#include "python/errors.hpp"
#include "python/grid_binding.hpp"
#include "run/cost_rows.hpp"
#include "run/parallel_rows.hpp"
#include "system/worker_threads.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_core, module) {
  module.doc() = "Least flow-aware travel costs over a mine grid: the engine of the quorvane command line.";
  module.attr("__version__") = QUORVANE_VERSION;
#ifdef QUORVANE_WITH_GIS
  module.attr("RASTER_SUPPORT") = true;
#else
  module.attr("RASTER_SUPPORT") = false;
#endif
  py::tuple offsets(quorvane::kNeighbourOffsets.size());
  for (std::size_t d = 0; d < quorvane::kNeighbourOffsets.size(); ++d) {
    offsets[d] = py::make_tuple(quorvane::kNeighbourOffsets[d].x, quorvane::kNeighbourOffsets[d].y);
  }
  module.attr("NEIGHBOUR_OFFSETS") = offsets;
  module.attr("BLOCKED") = quorvane::kBlockedCell;
  quorvane::python::registerErrors();
  quorvane::python::bindGrid(module);
  // For the tests: how many workers a call took, and that none outlives it.
  module.def(
      "_worker_starts", [] { return quorvane::workerThreadCounts().started; },
      "Worker threads started by this process so far.");
  module.def(
      "_workers_running", [] { return quorvane::workerThreadCounts().running; },
      "Worker threads started and not yet done.");
  // For the tests: that a stop was seen inside the work it ended, counted
  // where it was seen, whatever the machine's speed.
  module.def(
      "_row_runs_cut_short", [] { return quorvane::rowRunsCutShort(); },
      "Runs of rows that a stop ended before some of their rows had begun, so far.");
  module.def(
      "_batches_stopped", [] { return quorvane::BatchCosts::batchesStopped(); },
      "Batches of sources that a stop ended inside their own sweeps, so far.");
  module.def(
      "_batch_trials",
      [] {
        return pybind11::make_tuple(quorvane::BatchTrial::trialsWonByBatches(),
                                    quorvane::BatchTrial::trialsWonBySweeps());
      },
      "Trials of batches against sweeps so far: (won by the batches, won by the sweeps).");
  module.def(
      "_step_graph_builds_interrupted", [] { return quorvane::CostModel::interruptedBuilds(); },
      "Step graph builds that a stop ended part way, so far.");
}
