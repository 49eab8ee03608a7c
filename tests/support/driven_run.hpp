// runAllPairs driven into memory: the blocks it writes, in order, and a stop
// request once some are written, for the tests of the all-pairs driver.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "main/progress.hpp"
#include "results/answer_blocks.hpp"
#include "run/all_pairs_run.hpp"
#include "run/kept_blocks.hpp"
#include "search/cost_engine.hpp"

namespace quorvane::testing {

// Blocks as written, and a stop request once `stopAfter` of them are.
class RecordingSink : public BlockSink {
 public:
  explicit RecordingSink(std::size_t stopAfter) : stopAfter_(stopAfter) {}
  void writeBlock(std::string_view rows) override {
    blocks.emplace_back(rows);
    if (blocks.size() == stopAfter_) stop.store(true);
  }
  std::vector<std::string> blocks;
  std::atomic<bool> stop{false};

 private:
  std::size_t stopAfter_;
};

// runAllPairs into a RecordingSink, `kept` blocks kept from before:
// every source a block, progress from the first pair not yet written.
struct Driven {
  AllPairsOutcome outcome;
  std::vector<std::string> blocks;
  std::string progress;
};

inline Driven drive(const CostModel& model, const AnswerText& answer, SourceBatching batching, unsigned threads,
                    std::size_t kept, std::size_t stopAfter, bool fromTargets = false) {
  RecordingSink sink(stopAfter);
  std::ostringstream shown;
  ProgressPrinter printer(shown, ProgressPrinter::Style::kLines);
  ProgressTracker progress(static_cast<std::uint64_t>(answer.plan().sources.size()) * answer.plan().targets.size(),
                           printer);
  const AllPairsOptions options{threads, kept, &sink.stop, batching, fromTargets};
  const AllPairsOutcome outcome = runAllPairs(model, answer, sink, progress, options);
  return Driven{outcome, sink.blocks, shown.str()};
}

}  // namespace quorvane::testing
