// The all-pairs run: every start's block of rows, computed in parallel and
// written to the results file in order as the blocks complete.
#pragma once

#include <atomic>
#include <cstddef>

#include "gis/geo_reference.hpp"
#include "main/progress.hpp"
#include "results/number_format.hpp"
#include "results/results_file.hpp"
#include "search/cost_engine.hpp"

namespace quorvane {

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
  // When set, the point columns are the map positions of the cells' centres
  // on this placement instead of their indices.
  const GeoReference* mapPlacement = nullptr;
};

struct AllPairsOutcome {
  std::size_t nextStart = 0;  // the first start whose block was not written
  bool stopped = false;       // `stop` ended the run early
};

// For every start in range and every goal among the open points (in their
// order, a point with itself included): writes
// "x1,y1,x2,y2,cost,distance\n" rows to `out`. Memory stays bounded by a few
// blocks per thread whatever the number of points. Progress counts the pairs
// of the range. Throws OutputError (from `out`) after stopping the workers.
AllPairsOutcome runAllPairs(const CostModel& model, ResultsFile& out, ProgressTracker& progress,
                            const AllPairsOptions& options);

}  // namespace quorvane
