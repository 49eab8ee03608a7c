// The all-pairs run: every start's block of rows, computed in parallel and
// written to the results file in order as the blocks complete.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "main/progress.hpp"
#include "results/answer_blocks.hpp"
#include "results/number_format.hpp"
#include "search/cost_engine.hpp"

namespace quorvane {

// Where the run's blocks go, one start's rows at a time and in order.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // Writes the block so that it survives the process. Throws OutputError.
  virtual void writeBlock(std::string_view rows) = 0;
};

struct AllPairsOptions {
  // Worker threads; 0 means one per hardware thread.
  unsigned threads = 0;
  Precision precision;
  // The blocks of the run, as positions [firstStart, endStart) in the
  // answer plan's sources.
  std::size_t firstStart = 0;
  std::size_t endStart = static_cast<std::size_t>(-1);
  // Blocks of the range that an interrupted run already wrote.
  std::size_t startsAlreadyWritten = 0;
  // Set from outside (Ctrl-C) to stop at the next block boundary.
  const std::atomic<bool>* stop = nullptr;
};

struct AllPairsOutcome {
  std::size_t nextStart = 0;  // the first block (source position) not written
  bool stopped = false;       // `stop` ended the run early
};

// The worker threads a run uses: `requested`, or one per hardware thread for 0.
unsigned resolveThreadCount(unsigned requested);

// For every source of the plan in range: computes its costs to the plan's
// targets and writes its block to `out`, in order, whatever the number of
// threads. Memory stays bounded by a few blocks per thread whatever the
// number of points. Progress counts the pairs of the range. Throws
// OutputError (from `out`) after stopping the workers.
AllPairsOutcome runAllPairs(const CostModel& model, const AnswerText& answer, BlockSink& out, ProgressTracker& progress,
                            const AllPairsOptions& options);

}  // namespace quorvane
