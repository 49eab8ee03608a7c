// Writing blocks and their records in step.
#include "main/recorded_results.hpp"

#include <string>

#include "results/output_error.hpp"

namespace quorvane {
namespace {

constexpr auto kSyncEvery = std::chrono::seconds(5);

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
  results_.write(rows);
  results_.flush();
  const auto now = std::chrono::steady_clock::now();
  const bool syncNow = now - lastSync_ >= kSyncEvery;
  // The rows reach the disk before the record that vouches for them.
  if (syncNow) results_.sync();
  journal_.append(journal_.recordFor(rows));
  if (syncNow) {
    journal_.sync();
    lastSync_ = now;
  }
  ++blocks_;
  completeBytes_ = results_.size();
}

void RecordedResults::keep() noexcept {
  results_.keepPartial(completeBytes_);
  try {
    journal_.sync();
  } catch (const OutputError&) {
    // A record that did not reach the disk only means recomputing that block.
  }
}

}  // namespace quorvane
