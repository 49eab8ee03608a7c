// Writing blocks and their records in step.
#include "main/recorded_results.hpp"

#include <string>

#include "results/output_error.hpp"

namespace quorvane {
namespace {

constexpr auto kSyncEvery = std::chrono::seconds(5);
// Written blocks wait for their records until they add up to this.
constexpr std::uint64_t kRecordBatchBytes = std::uint64_t{1} << 20;

}  // namespace

AllPairsOutcome runKeepingBlocks(const CostModel& model, const AnswerText& answer, KeptBlocks& out,
                                 ProgressTracker& progress, const AllPairsOptions& options) {
  try {
    return runAllPairs(model, answer, out, progress, options);
  } catch (const OutputError& e) {
    out.keep();
    throw OutputError(std::string(e.what()) + "; " + std::to_string(out.blocks()) + " of " +
                      std::to_string(answer.plan().sources.size()) +
                      " start blocks are kept, and the same command with --resume " +
                      "continues from there once the cause (such as a full disk) is mended");
  } catch (...) {
    out.keep();  // finished blocks are never thrown away
    throw;
  }
}

RecordedResults::RecordedResults(ResultsFile& results, RunJournal& journal, std::size_t blocksKept)
    : results_(results),
      journal_(journal),
      blocks_(blocksKept),
      completeBytes_(results.size()),
      lastSync_(std::chrono::steady_clock::now()) {}

void RecordedResults::writeBlock(std::string_view rows) {
  writing_ = true;  // until this block is fully handled
  results_.write(rows);
  pending_.push_back(journal_.recordFor(rows));
  pendingBytes_ += rows.size();
  const auto now = std::chrono::steady_clock::now();
  const bool syncNow = now - lastSync_ >= kSyncEvery;
  if (pendingBytes_ < kRecordBatchBytes && !syncNow) {
    writing_ = false;
    return;
  }
  // The rows reach the disk before the records that vouch for them.
  if (syncNow) results_.sync();
  recordPending();
  if (syncNow) {
    journal_.sync();
    lastSync_ = now;
  }
  writing_ = false;
}

void RecordedResults::recordPending() {
  results_.flush();
  journal_.append(pending_);
  completeBytes_ += pendingBytes_;
  blocks_ += pending_.size();
  pending_.clear();
  pendingBytes_ = 0;
}

void RecordedResults::keep() noexcept {
  // After a failed write the buffered bytes may be torn: only what the state
  // already records is kept, and --resume computes the rest again.
  try {
    if (!writing_ && !pending_.empty()) recordPending();
  } catch (const OutputError&) {
    // The same: these blocks are computed again.
  }
  results_.keepPartial(completeBytes_);
  try {
    journal_.sync();
  } catch (const OutputError&) {
    // A record that did not reach the disk only means recomputing that block.
  }
}

}  // namespace quorvane
