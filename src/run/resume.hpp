// Resumable runs: the run state saved beside the partial results (the run's
// identity, then a length and a checksum per finished block of rows), and
// the check of a partial file against it before a run builds on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "results/answer_blocks.hpp"
#include "run/run_identity.hpp"
#include "system/file_system.hpp"

namespace quorvane {

// "<output>.resume": the state of the run whose partial file lies beside it.
std::string resumeStatePathFor(const std::string& outputPath);

// One finished block of rows as the state records it.
struct BlockRecord {
  std::uint64_t length = 0;
  std::uint64_t hash = 0;  // ContentHash of the block's bytes, seeded by the identity
  friend bool operator==(const BlockRecord&, const BlockRecord&) = default;
};

// What lies beside an output: no saved state, a damaged one, or an identity
// with the blocks it vouches for.
struct SavedState {
  enum class Status { kNone, kDamaged, kFound };
  Status status = Status::kNone;
  RunIdentity identity;
  std::vector<BlockRecord> blocks;
};
SavedState loadRunState(const std::string& outputPath);

// The state file of a run in progress, appended to as blocks finish. Each
// line is written in one call after the block's rows reached the partial
// file, so the state never vouches for bytes that were not handed over; a
// line torn by a crash is ignored when the state is read back.
class RunJournal {
 public:
  // Replaces any state beside `outputPath` (atomically) with `identity` and
  // the `kept` blocks, and opens it for the blocks to come. Throws OutputError.
  // Without `kept` blocks the state reaches the disk only at the first
  // sync(): until then it vouches for no row that a power loss could not
  // take with it.
  RunJournal(const std::string& outputPath, const RunIdentity& identity, const std::vector<BlockRecord>& kept = {});

  // The record of a block with these bytes.
  BlockRecord recordFor(std::string_view block) const;
  // Appends the record of the next block. Throws OutputError.
  void append(const BlockRecord& block);
  // Appends the records of the next blocks, in one write. Throws OutputError.
  void append(std::span<const BlockRecord> blocks);
  // Syncs the state to the disk (and, the first time, its directory entry). Throws OutputError.
  void sync();
  // Removes the state file: the run is complete.
  void forget();

 private:
  std::string path_;
  std::uint64_t seed_ = 0;
  std::size_t nextBlock_ = 0;
  FileHandle file_;
  bool entrySynced_ = false;  // whether the directory holding the state has been synced since it was made
  std::string lines_;         // the lines of one append, reused
};

// How much of a partial results file the state vouches for: the header and
// the first `blocks` blocks, `bytes` long in all, each checked against its
// recorded length and checksum; and how many of those blocks are of
// sources that reach no target (blockReachesNoTarget).
struct PartialExtent {
  std::size_t blocks = 0;
  std::uint64_t bytes = 0;
  std::size_t unreached = 0;
};

// Reads the partial file of `outputPath` (never through a link) and checks
// it block by block against `saved`, stopping at the first block that does
// not match or after `maxBlocks`. nullopt when the partial is missing or does
// not start with the header of `answer`. Throws InputError when it cannot be
// read.
std::optional<PartialExtent> verifyPartial(const std::string& outputPath, const SavedState& saved,
                                           const AnswerText& answer, std::size_t maxBlocks);

}  // namespace quorvane
