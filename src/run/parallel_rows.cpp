// The rows of a result on the worker pool, the calling thread watching.
#include "run/parallel_rows.hpp"

#include <atomic>
#include <cstdint>

namespace quorvane {
namespace {

std::atomic<std::uint64_t> cutShort{0};

}  // namespace

void runRows(std::size_t rows, unsigned threads, const RowJobFactory& makeJob, const RowWatch& watch,
             const WorkerStart& start) {
  WorkerPool pool(PoolSettings{.jobs = rows, .threads = threads, .start = start});
  try {
    pool.run(makeJob, watch);
  } catch (...) {
    if (pool.jobsUnbegun()) cutShort.fetch_add(1, std::memory_order_relaxed);
    throw;
  }
  if (pool.jobsUnbegun()) cutShort.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t rowRunsCutShort() { return cutShort.load(std::memory_order_relaxed); }

}  // namespace quorvane
