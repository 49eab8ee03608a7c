// The all-pairs run: every source's block of rows, computed in parallel and
// written to the results file in order as the blocks complete.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "results/answer_blocks.hpp"
#include "run/kept_blocks.hpp"
#include "run/matrix_observer.hpp"
#include "run/matrix_plan.hpp"
#include "search/cost_engine.hpp"

namespace quorvane {

struct AllPairsOptions {
  // Worker threads (a job's MatrixPlan::workers); 0 means one per CPU this
  // process may use.
  unsigned threads = 0;
  // Blocks, from the first source on, that an interrupted run already wrote.
  std::size_t blocksKept = 0;
  // Set from outside (Ctrl-C) to stop: the sweeps in flight end within a
  // few thousand cells and their blocks are dropped, never written.
  const std::atomic<bool>* stop = nullptr;
  // How the sources reach the search; kAuto decides by sourcesInBatches().
  SourceBatching batching = SourceBatching::kAuto;
  // One sweep per target instead of one per source (MatrixPlan::fromTargets).
  bool fromTargets = false;
};

struct AllPairsOutcome {
  std::size_t nextSource = 0;  // the first block (source position) not written
  bool stopped = false;        // `stop` ended the run early
  // Of the blocks this run wrote, those of sources that reach no target
  // (reachesNoTarget).
  std::size_t unreached = 0;
};

// Whether a run of `sources` sources of `model` with `batching` on `threads`
// workers computes them in batches (BatchCosts) rather than one by one: as
// forced, and for kAuto where batchesPay() says so.
bool sourcesInBatches(const CostModel& model, SourceBatching batching, std::size_t sources, unsigned threads);

// For every source of the plan after the kept blocks: computes its costs to the plan's
// targets and writes its block to `out`, in order, whatever the number of
// threads and however the sources are batched. Memory stays bounded by a few
// blocks (or batches of blocks) per thread whatever the number of points.
// Progress counts the pairs of every source. Throws OutputError (from `out`)
// after stopping the workers.
AllPairsOutcome runAllPairs(const CostModel& model, const AnswerText& answer, BlockSink& out, PairsObserver& progress,
                            const AllPairsOptions& options);

}  // namespace quorvane
