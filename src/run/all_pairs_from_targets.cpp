// The target sweeps on the workers, and the blocks they give written in order.
#include "run/all_pairs_from_targets.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "results/unreached_sources.hpp"
#include "run/worker_pool.hpp"
#include "search/column_costs.hpp"
#include "system/threads.hpp"

namespace quorvane {
namespace {

// Sources a worker answers at a time once the sweeps are done: their rows
// are scattered over the columns, and a chunk this long keeps two workers'
// writes off each other's cache lines.
constexpr std::size_t kRowsPerClaim = 4096;

// What one worker holds for both passes: its sweeps' buffers and a row.
struct ColumnWorker {
  ColumnWorker(const ColumnCosts& costs, std::size_t targets) : column(costs), row(targets) {}
  ColumnCosts::Worker column;
  std::vector<double> row;
};

// Runs `job(worker, index)` for every index in [0, count) on the pool's
// workers (the caller one of them), each with one of `workers` as its own.
// A job's exception (no memory for a row, say) is rethrown here once all
// have ended: thrown on a worker's own thread, it would end the process.
template <typename Job>
void onWorkers(std::vector<std::unique_ptr<ColumnWorker>>& workers, std::size_t count, const std::atomic<bool>& stop,
               const Job& job) {
  std::atomic<std::size_t> nextWorker{0};
  WorkerPool pool(PoolSettings{.jobs = count,
                               .threads = static_cast<unsigned>(workers.size()),
                               .callerWorks = true,
                               .stop = &stop,
                               .start = {}});
  pool.run([&](const std::atomic<bool>&) -> WorkerJob {
    ColumnWorker& worker = *workers[nextWorker++];
    return [&job, &worker](std::size_t index) { job(worker, index); };
  });
}

// The answers of every source to every target, target by target (column
// j holds every source's cost to target j), as BlockCosts gives them: first
// a sweep per target, then each source's row answered. False when stopped.
bool answerColumns(const ColumnCosts& sweeps, unsigned threads, const MatrixRows& columns,
                   const std::atomic<bool>& stop, PairsObserver& progress, std::uint64_t pairsBefore) {
  const std::size_t S = columns.rows();
  const std::size_t targets = columns.length();
  // Made here, where a failed allocation reaches the caller.
  std::vector<std::unique_ptr<ColumnWorker>> workers;
  for (unsigned t = 0; t < threads; ++t) workers.push_back(std::make_unique<ColumnWorker>(sweeps, targets));

  std::mutex progressMutex;
  std::size_t swept = 0;
  onWorkers(workers, targets, stop, [&](ColumnWorker& worker, std::size_t j) {
    if (!worker.column.column(j, columns.column(j), stop)) return;
    const std::scoped_lock lock(progressMutex);
    ++swept;
    // Each sweep counts as every source's pair with its target; short of
    // the last pair, which the blocks written show.
    progress.reportBefore(pairsBefore + std::uint64_t{S} * swept - (swept == targets ? 1 : 0));
  });
  if (stop.load(std::memory_order_relaxed)) return false;

  onWorkers(workers, (S + kRowsPerClaim - 1) / kRowsPerClaim, stop, [&](ColumnWorker& worker, std::size_t chunk) {
    for (std::size_t i = chunk * kRowsPerClaim; i < std::min(S, (chunk + 1) * kRowsPerClaim); ++i) {
      columns.get(i, worker.row);
      if (!worker.column.answerRow(i, worker.row, stop, -1.0)) return;
      columns.put(i, worker.row);
    }
  });
  return !stop.load(std::memory_order_relaxed);
}

}  // namespace

AllPairsOutcome runAllPairsFromTargets(const CostModel& model, const AnswerText& answer, BlockSink& out,
                                       PairsObserver& progress, const AllPairsOptions& options) {
  const std::vector<std::size_t>& planSources = answer.plan().sources;
  const std::size_t n = answer.plan().targets.size();
  const std::size_t first = options.blocksKept;
  progress.resumeAt(first * n);
  if (first >= planSources.size()) return AllPairsOutcome{first, false, 0};
  const std::atomic<bool> noStop{false};
  const std::atomic<bool>& stop = options.stop != nullptr ? *options.stop : noStop;

  const ColumnCosts sweeps(model, std::span<const std::size_t>(planSources).subspan(first));
  const std::size_t S = sweeps.sourceCount();
  // Target by target: each sweep fills one contiguous column.
  std::vector<double> values(n * S);
  const MatrixRows columns(values.data(), S, n, false, MatrixRows::Layout::kColumns);
  const auto threads =
      static_cast<unsigned>(std::min<std::size_t>(resolveThreadCount(options.threads), std::max<std::size_t>(n, 1)));
  if (n > 0 && !answerColumns(sweeps, threads, columns, stop, progress, std::uint64_t{first} * n)) {
    return AllPairsOutcome{first, true, 0};
  }

  BlockEncoder encoder(answer);
  std::vector<double> row(n);
  std::vector<char> text;
  std::size_t unreached = 0;
  for (std::size_t i = 0; i < S; ++i) {
    if (stop.load(std::memory_order_relaxed)) return AllPairsOutcome{first + i, true, unreached};
    columns.get(i, row);
    const std::size_t length = encoder.encode(first + i, row, text);
    // Whole blocks reach the file: an interrupted run resumes after them.
    out.writeBlock(std::string_view(text.data(), length));
    if (reachesNoTarget(answer, first + i, row)) ++unreached;
    progress.reportBefore(std::uint64_t{first + i + 1} * n);
  }
  return AllPairsOutcome{planSources.size(), false, unreached};
}

}  // namespace quorvane
