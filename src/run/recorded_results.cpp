// Writing blocks and their records in step.
#include "run/recorded_results.hpp"

#include <string>

#include "system/error_types.hpp"

namespace quorvane {
namespace {

constexpr auto kSyncEvery = std::chrono::seconds(5);
// Written blocks wait for their records until they add up to this.
constexpr std::uint64_t kRecordBatchBytes = std::uint64_t{1} << 20;

}  // namespace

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

void RecordedResults::complete() {
  results_.sync();
  if (!pending_.empty()) recordPending();
  // The records are not synced here: the results file is put in place next
  // and the state removed; if that fails, keep() syncs them.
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
