// What a front end sees of an all-pairs run while it goes: the pairs done as
// the blocks are written, and how the run ends. The program shows them as
// its progress line; a run watched by nobody takes the silent default.
#pragma once

#include <cstdint>

namespace quorvane {

// The pairs of a run, counted in the order of its blocks. Called by one
// thread at a time, never from inside a sweep.
class PairsObserver {
 public:
  virtual ~PairsObserver() = default;
  // Every pair before the one numbered `pairsDone` (counting from 0) is done.
  virtual void reportBefore(std::uint64_t pairsDone) = 0;
  // The run continues one whose first `pairsDone` pairs were done earlier.
  virtual void resumeAt(std::uint64_t pairsDone) = 0;
};

// A whole job's run (runMatrixJob): its pairs, then one of its ends.
class MatrixObserver : public PairsObserver {
 public:
  // Before the first block: the pairs the job's blocks hold in all.
  virtual void started(std::uint64_t totalPairs) = 0;
  // The run ended early for a failure, the error on its way to the caller.
  virtual void failed() {}
  // The run was stopped; what it wrote is kept, resumably.
  virtual void stopped() {}
  // Every block is written; the answer is being put in place.
  virtual void saving() {}
};

}  // namespace quorvane
