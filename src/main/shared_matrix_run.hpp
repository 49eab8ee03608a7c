// Shards of one job writing one shared .npy matrix: each its own rows, each
// under its own lock, and the matrix moved into place by whichever shard
// completes it.
#pragma once

#include <ostream>
#include <string>

#include "main/job.hpp"
#include "main/loaded_job.hpp"
#include "results/answer_blocks.hpp"

namespace quorvane {

// Whether the run writes its rows into a matrix that all shards share: a
// shard of a job whose answer has a fixed length per block (.npy).
bool writesSharedMatrix(const JobSettings& settings);

// "<output>.part-K-of-N": the name that this shard's lock goes by.
std::string sharedPartName(const JobSettings& settings);

// Runs `job`'s blocks into its rows of the shared matrix of the whole
// answer `whole`. With --resume, rows the matrix records complete are kept;
// without, this shard's rows are written afresh. Throws OutputError when the
// shared file belongs to another job.
JobOutcome runIntoSharedMatrix(const JobSettings& settings, const LoadedJob& job, const AnswerText& whole,
                               std::ostream& out, std::ostream& notes);

}  // namespace quorvane
