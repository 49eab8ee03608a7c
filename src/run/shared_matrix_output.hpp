// Shards of one job writing one shared .npy matrix: each its own rows, each
// under its own lock, and the matrix checked and moved into place by
// whichever shard completes it.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "results/answer_blocks.hpp"
#include "run/kept_blocks.hpp"
#include "run/run_identity.hpp"
#include "run/shard.hpp"

namespace quorvane {

// "<output>.part-K-of-N.lock": a shard's own lock, held alone by the one run
// of that shard beside the output's lock, which the job's shards hold
// together.
std::string sharedPartLockPath(const std::string& outputPath, const Shard& shard);

struct SharedMatrixRequest {
  const std::string& outputPath;
  const RunIdentity& identity;  // the shard's own; every shard of the job shares it but for the shard line
  const AnswerText& whole;      // the whole matrix: every source of the job
  const Shard& shard;           // whose rows this run writes
  bool resume = false;          // keep the shard's rows that the matrix records complete
};

// Joins (or creates) the shared matrix and forgets this shard's rows that
// are not kept. With `resume`, the rows the matrix records complete are kept
// up to the first whose bytes do not match its checksum, with a note on
// `notes` when that or none is kept. Throws OutputError when the partial
// belongs to another job or cannot be written.
std::unique_ptr<JobOutput> openSharedMatrix(const SharedMatrixRequest& request, std::ostream& notes);

}  // namespace quorvane
