// The target sweeps on the workers, and the blocks they give written in order.
#include "main/all_pairs_from_targets.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "search/target_sweeps.hpp"
#include "system/threads.hpp"

namespace quorvane {
namespace {

// The targets' columns of costs, one sweep each, on `threads` workers; false
// when stopped part way.
bool sweepColumns(const TargetSweeps& sweeps, std::size_t targets, unsigned threads, std::vector<double>& columns,
                  const std::atomic<bool>& stop, ProgressTracker& progress, std::uint64_t pairsBefore,
                  std::uint64_t pairsSwept) {
  const std::size_t S = sweeps.sourceCount();
  // Made here, where a failed allocation reaches the caller.
  std::vector<std::unique_ptr<TargetColumn>> workers;
  for (unsigned t = 0; t < threads; ++t) workers.push_back(std::make_unique<TargetColumn>(sweeps));
  std::atomic<std::size_t> nextTarget{0};
  std::atomic<bool> stopped{false};
  std::mutex progressMutex;
  std::size_t swept = 0;
  const auto work = [&](TargetColumn& worker) {
    for (std::size_t j = nextTarget++; j < targets && !stopped.load(std::memory_order_relaxed); j = nextTarget++) {
      if (!worker.compute(j, std::span<double>(columns).subspan(j * S, S), stop, -1.0)) {
        stopped = true;
        return;
      }
      const std::scoped_lock lock(progressMutex);
      ++swept;
      // Short of the last pair: the writing that follows shows that.
      progress.reportBefore(pairsBefore + pairsSwept * swept / targets - (swept == targets ? 1 : 0));
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back([&work, &workers, t] { work(*workers[t]); });
    work(*workers[0]);
  }
  return !stopped && !stop.load(std::memory_order_relaxed);
}

}  // namespace

AllPairsOutcome runAllPairsFromTargets(const CostModel& model, const AnswerText& answer, BlockSink& out,
                                       ProgressTracker& progress, const AllPairsOptions& options) {
  const std::vector<std::size_t>& planSources = answer.plan().sources;
  const std::size_t n = answer.plan().targets.size();
  const std::size_t first = options.blocksKept;
  progress.resumeAt(first * n);
  if (first >= planSources.size()) return AllPairsOutcome{first, false};
  const std::atomic<bool> noStop{false};
  const std::atomic<bool>& stop = options.stop != nullptr ? *options.stop : noStop;

  const TargetSweeps sweeps(model, std::span<const std::size_t>(planSources).subspan(first));
  const std::size_t S = sweeps.sourceCount();
  // Target by target: each sweep fills one contiguous column.
  std::vector<double> columns(n * S);
  const unsigned threads = static_cast<unsigned>(std::clamp<std::size_t>(resolveThreadCount(options.threads), 1, n));
  if (n > 0 && !sweepColumns(sweeps, n, threads, columns, stop, progress, std::uint64_t{first} * n,
                             std::uint64_t{S} * n)) {
    return AllPairsOutcome{first, true};
  }

  BlockEncoder encoder(answer);
  std::vector<double> row(n);
  std::vector<char> text;
  for (std::size_t i = 0; i < S; ++i) {
    if (stop.load(std::memory_order_relaxed)) return AllPairsOutcome{first + i, true};
    for (std::size_t j = 0; j < n; ++j) row[j] = columns[j * S + i];
    const std::size_t length = encoder.encode(first + i, row, text);
    // Whole blocks reach the file: an interrupted run resumes after them.
    out.writeBlock(std::string_view(text.data(), length));
    progress.reportBefore(std::uint64_t{first + i + 1} * n);
  }
  return AllPairsOutcome{planSources.size(), false};
}

}  // namespace quorvane
