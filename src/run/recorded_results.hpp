// RecordedResults: the results file and the run state written together, so
// that every block the state vouches for is in the partial file, and after a
// failure both are left agreeing on how much is complete.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "results/results_file.hpp"
#include "run/kept_blocks.hpp"
#include "run/resume.hpp"

namespace quorvane {

class RecordedResults : public KeptBlocks {
 public:
  // `blocksKept` blocks of an earlier run are already in `results`.
  RecordedResults(ResultsFile& results, RunJournal& journal, std::size_t blocksKept);

  // Writes the rows. Blocks are handed to the system and recorded in the
  // state in batches of about a megabyte, the rows always before their
  // records, so that small blocks cost no system call each. Every few
  // seconds both are synced, so that a power loss costs only the last
  // seconds of work.
  void writeBlock(std::string_view rows) override;

  // After the last block: records every block written, the rows synced
  // before their records, so that the state vouches for the whole file
  // (on the disk once keep() syncs it, should the file not be put in place).
  // Throws OutputError.
  void complete();

  // After a stop or a failure: records what it can of the blocks written,
  // cuts the partial file back to the blocks the state records, syncs both,
  // and leaves them for --resume. Never throws.
  void keep() noexcept override;

  // Blocks the state records, the kept ones included.
  std::size_t blocks() const override { return blocks_; }

 private:
  // Hands the rows written to the system, then appends their records.
  void recordPending();

  ResultsFile& results_;
  RunJournal& journal_;
  std::size_t blocks_;           // recorded
  std::uint64_t completeBytes_;  // the header and the recorded blocks
  std::uint64_t pendingBytes_ = 0;
  std::vector<BlockRecord> pending_;  // written, not yet recorded
  bool writing_ = false;              // a writeBlock began and did not finish
  std::chrono::steady_clock::time_point lastSync_;
};

}  // namespace quorvane
