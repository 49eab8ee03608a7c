// The target sweeps on the workers, and the blocks they give written in order.
#include "run/all_pairs_from_targets.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "results/unreached_sources.hpp"
#include "search/target_sweeps.hpp"
#include "system/threads.hpp"
#include "system/worker_threads.hpp"

namespace quorvane {
namespace {

// Sources a worker answers at a time once the sweeps are done: their rows
// are scattered over the columns, and a chunk this long keeps two workers'
// writes off each other's cache lines.
constexpr std::size_t kRowsPerClaim = 4096;

// Runs `job(worker)` on each of `workers`, one thread each, as many as the
// system gives (the job shares its work out as it goes). A job's exception
// (no memory for a row, say) sets `stopped` and is rethrown here once all
// have ended: thrown on a worker's own thread, it would end the process.
template <typename Job>
void onWorkers(std::vector<std::unique_ptr<TargetColumn>>& workers, std::atomic<bool>& stopped, const Job& job) {
  std::mutex failureMutex;
  std::exception_ptr failure;
  const auto guarded = [&](TargetColumn& worker) {
    try {
      job(worker);
    } catch (...) {
      const std::scoped_lock lock(failureMutex);
      if (!failure) failure = std::current_exception();
      stopped = true;
    }
  };
  {
    std::atomic<std::size_t> nextWorker{1};
    const std::vector<std::jthread> helpers =
        startHelpers(static_cast<unsigned>(workers.size() - 1), [&] { guarded(*workers[nextWorker++]); });
    guarded(*workers[0]);
  }
  if (failure) std::rethrow_exception(failure);
}

// The answers of every source to every target, target by target (column
// j holds every source's cost to target j), as BlockCosts gives them: first
// a sweep per target, then each source's row answered. False when stopped.
bool answerColumns(const TargetSweeps& sweeps, std::size_t targets, unsigned threads, std::vector<double>& columns,
                   const std::atomic<bool>& stop, PairsObserver& progress, std::uint64_t pairsBefore) {
  const std::size_t S = sweeps.sourceCount();
  // Made here, where a failed allocation reaches the caller.
  std::vector<std::unique_ptr<TargetColumn>> workers;
  for (unsigned t = 0; t < threads; ++t) workers.push_back(std::make_unique<TargetColumn>(sweeps));
  std::atomic<bool> stopped{false};
  const auto halted = [&] { return stopped.load(std::memory_order_relaxed) || stop.load(std::memory_order_relaxed); };

  std::atomic<std::size_t> nextTarget{0};
  std::mutex progressMutex;
  std::size_t swept = 0;
  onWorkers(workers, stopped, [&](TargetColumn& worker) {
    for (std::size_t j = nextTarget++; j < targets && !halted(); j = nextTarget++) {
      if (!worker.compute(j, std::span<double>(columns).subspan(j * S, S), stop)) {
        stopped = true;
        return;
      }
      const std::scoped_lock lock(progressMutex);
      ++swept;
      // Each sweep counts as every source's pair with its target; short of
      // the last pair, which the blocks written show.
      progress.reportBefore(pairsBefore + std::uint64_t{S} * swept - (swept == targets ? 1 : 0));
    }
  });
  if (halted()) return false;

  std::atomic<std::size_t> nextRow{0};
  onWorkers(workers, stopped, [&](TargetColumn& worker) {
    std::vector<double> row(targets);
    for (std::size_t first = nextRow.fetch_add(kRowsPerClaim); first < S && !halted();
         first = nextRow.fetch_add(kRowsPerClaim)) {
      for (std::size_t i = first; i < std::min(S, first + kRowsPerClaim); ++i) {
        for (std::size_t j = 0; j < targets; ++j) row[j] = columns[j * S + i];
        if (!worker.answerRow(i, row, stop, -1.0)) {
          stopped = true;
          return;
        }
        for (std::size_t j = 0; j < targets; ++j) columns[j * S + i] = row[j];
      }
    }
  });
  return !halted();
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

  const TargetSweeps sweeps(model, std::span<const std::size_t>(planSources).subspan(first));
  const std::size_t S = sweeps.sourceCount();
  // Target by target: each sweep fills one contiguous column.
  std::vector<double> columns(n * S);
  const auto threads =
      static_cast<unsigned>(std::min<std::size_t>(resolveThreadCount(options.threads), std::max<std::size_t>(n, 1)));
  if (n > 0 && !answerColumns(sweeps, n, threads, columns, stop, progress, std::uint64_t{first} * n)) {
    return AllPairsOutcome{first, true, 0};
  }

  BlockEncoder encoder(answer);
  std::vector<double> row(n);
  std::vector<char> text;
  std::size_t unreached = 0;
  for (std::size_t i = 0; i < S; ++i) {
    if (stop.load(std::memory_order_relaxed)) return AllPairsOutcome{first + i, true, unreached};
    for (std::size_t j = 0; j < n; ++j) row[j] = columns[j * S + i];
    const std::size_t length = encoder.encode(first + i, row, text);
    // Whole blocks reach the file: an interrupted run resumes after them.
    out.writeBlock(std::string_view(text.data(), length));
    if (reachesNoTarget(answer, first + i, row)) ++unreached;
    progress.reportBefore(std::uint64_t{first + i + 1} * n);
  }
  return AllPairsOutcome{planSources.size(), false, unreached};
}

}  // namespace quorvane
