// The all-pairs run: every start's block of rows, computed in parallel and
// written to the results file in order as the blocks complete.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "main/progress.hpp"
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
  // The starts of the run, as open-point indices [firstStart, endStart).
  std::size_t firstStart = 0;
  std::size_t endStart = static_cast<std::size_t>(-1);
  // Starts of the range whose blocks an interrupted run already wrote.
  std::size_t startsAlreadyWritten = 0;
  // Set from outside (Ctrl-C) to stop at the next block boundary.
  const std::atomic<bool>* stop = nullptr;
};

struct AllPairsOutcome {
  std::size_t nextStart = 0;  // the first start whose block was not written
  bool stopped = false;       // `stop` ended the run early
};

// The worker threads a run uses: `requested`, or one per hardware thread for 0.
unsigned resolveThreadCount(unsigned requested);

// For every start in range and every goal among the open points (in their
// order, a point with itself included): writes
// "x1,y1,x2,y2,cost,distance\n" rows to `out`. Memory stays bounded by a few
// blocks per thread whatever the number of points. Progress counts the pairs
// of the range. Throws OutputError (from `out`) after stopping the workers.
AllPairsOutcome runAllPairs(const CostModel& model, BlockSink& out, ProgressTracker& progress,
                            const AllPairsOptions& options);

}  // namespace quorvane
