// runRows: one job per row of a result (or per batch of rows), spread over
// worker threads while the calling thread stays in charge: it alone looks for
// a request to stop and reports progress, so whatever those need (a lock held
// by the caller, an interpreter) never has to be reached from a worker.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "run/worker_pool.hpp"

namespace quorvane {

// What one worker does for one row; made by the factory once per worker, on
// that worker's thread, so each holds its own search buffers. The factory is
// given the run's stop flag, set once the run is to end: a job whose rows
// take long may watch it inside a row and leave that row unfinished.
using RowJob = WorkerJob;
using RowJobFactory = WorkerFactory;

// Runs the job of every row in [0, rows) exactly once on `threads` worker
// threads (0: one per CPU this process may use, as on the command line),
// each taking the next row as it becomes free, while the calling thread
// waits and calls `watch`: a WorkerPool whose caller only watches.
//
// Under an address-space limit (ulimit -v, -d) workers are started one at a
// time, each once the one before has made its job, and only while there is
// room for one more (threadsWithRoom, roomForAnotherThread). Where there is none, or the
// system refuses a thread (a low memory or thread limit), or a factory
// throws std::bad_alloc, the run goes on with the workers that have their
// jobs; with none, this throws NoWorkerThread and runs no row. `start`
// starts each worker (the tests' way to refuse some).
//
// An exception from a job (or its factory) or from `watch` sets the stop
// flag, and every worker ends once its current row is done (or left, by a
// job that watches the flag); `watch` is not called again. When all workers
// have ended it is rethrown here: the watch's if it threw, else the first
// job's. No row runs after this returns or throws.
void runRows(std::size_t rows, unsigned threads, const RowJobFactory& makeJob, const RowWatch& watch,
             const WorkerStart& start = {});

// Runs of runRows that their stop flag ended with rows not yet begun, since
// the process began: a test's way to see a stop end a run part way,
// whatever the speed.
std::uint64_t rowRunsCutShort();

}  // namespace quorvane
