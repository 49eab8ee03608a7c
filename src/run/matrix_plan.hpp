// The plan of an all-pairs matrix, the one the program and the Python module
// both follow: whether its costs are swept from the sources or from the
// targets, whether the sources go to the search in batches, and on how many
// workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "run/memory_need.hpp"
#include "search/batch_trial.hpp"
#include "search/cost_engine.hpp"

namespace quorvane {

// How the all-pairs driver hands sources to the search. Every way writes the
// same bytes; only the speed differs.
enum class SourceBatching {
  kAuto,           // batches where they pay (batchesPay); else one by one
  kNone,           // one source at a time, each by its own sweep
  kMeasured,       // batches of BatchCosts::kBatch sources, each computed the way BatchCosts measures faster
  kAlwaysBatched,  // batches, each computed all at once (whole rows only: no cut-off or nearest)
};

// Where the all-pairs driver sweeps from: a sweep per source, or one per
// target over the reversed step graph (ColumnCosts), whose costs may differ
// from the sources' in the last bits. kAuto takes the targets' where
// targetSweepsPay() and the matrix of costs they fill fits in memory.
enum class SweepOrigin { kAuto, kSources, kTargets };

// A matrix as a front end asks for it.
struct MatrixQuestion {
  GridSize size;            // as the memory estimates see it
  std::uint64_t nodes = 0;  // the open points: the step graph's nodes
  std::uint64_t sources = 0;
  std::uint64_t targets = 0;
  Engine engine = Engine::kFast;
  std::size_t nearest = 0;  // the cheapest targets of each source only; 0 for all
  bool cutOff = false;      // a cost beyond which a pair has no answer
  unsigned threads = 0;     // as asked for; 0: one per CPU this process may use
  SourceBatching batching = SourceBatching::kAuto;
  SweepOrigin sweeps = SweepOrigin::kAuto;
};

// What the memory estimate of a front end counts beside the question.
struct MatrixRoom {
  std::uint64_t held = 0;        // bytes of the need the process holds already (heldBytes)
  std::uint64_t blockBytes = 0;  // the most one source's answer block takes
  bool friction = false;         // a friction read onto the grid
  // The workers the estimate counts, 0 for the question's threads: the
  // module counts the one every query runs on, since the others start only
  // as far as the system lets them.
  unsigned countedThreads = 0;
};

struct MatrixPlan {
  bool fromTargets = false;  // one sweep per target, not per source
  bool batched = false;      // the sources' sweeps a batch at a time (BatchCosts)
  unsigned workers = 1;      // the threads the run starts, the calling one included
  bool operator==(const MatrixPlan&) const = default;
};

// Whether whole rows of the fast engine (no cut-off, no nearest) may pay to
// be computed a batch of sources at a time: where a worker's batch state
// stays within a few tens of megabytes (BatchCosts::stateFits; on larger
// grids one batch would hold a stop request back for seconds), and where
// each worker gets enough batches (BatchCosts::kTrialBatches) that the
// trial of both ways, run on every worker at once, costs a small share of
// its work even where the batches lose it (BatchTrial). A plan that batches
// lets that trial decide; the rows are the same either way.
bool batchesPay(const MatrixQuestion& question);

// The plan of `question`: the forced ways taken as asked, kAuto decided by
// batchesPay() and sweepsFromTargetsChosen(). The memory of the way taken is
// the caller's to check (requireMemory), with shapeOf's estimate.
MatrixPlan planMatrix(const MatrixQuestion& question, const MatrixRoom& room);

// The trial a batched run's workers share (BatchTrial). Where the
// environment sets QUORVANE_TEST_BATCH_TRIAL to "SWEEP,BATCH" (seconds per
// source), those stand in for both ways' measured times: a test's way to
// decide the trial whatever the machine.
std::shared_ptr<BatchTrial> makeBatchTrial();

// The trials of batches against sweeps the process's runs have ended, by
// which way won each (one per worker of a batched run).
struct BatchTrialCounts {
  std::uint64_t wonByBatches = 0;
  std::uint64_t wonBySweeps = 0;
};
BatchTrialCounts batchTrialsSoFar();

// The question as the memory estimates see it, swept as `plan` says.
AllPairsShape shapeOf(const MatrixQuestion& question, const MatrixRoom& room, const MatrixPlan& plan);

}  // namespace quorvane
