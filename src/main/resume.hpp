// Resumable runs: what a run's output depends on, saved beside the partial
// results, and how far an interrupted partial file got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "main/run_identity.hpp"
#include "results/answer_blocks.hpp"

namespace quorvane {

// "<output>.resume": the identity of the run whose partial file lies beside it.
std::string resumeStatePathFor(const std::string& outputPath);

// Writes the identity atomically. Throws OutputError.
void saveRunIdentity(const std::string& outputPath, const RunIdentity& identity);
// What lies beside an output: no saved state, a damaged one, or an identity.
struct SavedState {
  enum class Status { kNone, kDamaged, kFound };
  Status status = Status::kNone;
  RunIdentity identity;
};
SavedState loadRunIdentity(const std::string& outputPath);
void forgetRunIdentity(const std::string& outputPath);

// How much of a partial results file is complete: the header and the first
// `blocks` blocks of `rowsPerBlock` rows each, `bytes` long in all.
struct PartialExtent {
  std::size_t blocks = 0;
  std::uint64_t bytes = 0;
};

// Scans the partial file of `outputPath`. nullopt when it is missing or does
// not start with the results header; a torn last row is not counted.
std::optional<PartialExtent> measurePartial(const std::string& outputPath, std::size_t rowsPerBlock,
                                            std::size_t maxBlocks);

// The same for a run whose answer is `answer`, in whatever format: nullopt
// also when the partial file does not start with the answer's header, or
// when the format's blocks cannot be told apart in it.
std::optional<PartialExtent> measurePartial(const std::string& outputPath, const AnswerText& answer,
                                            std::size_t maxBlocks);

}  // namespace quorvane
