// The answer of a job written into a file of its own (a whole run, or a
// text shard's part): rows into NAME.partial and their records into
// NAME.resume as they finish, both kept after a stop or a failed last step,
// and on success the companions written (a matrix's axes, a shard's
// manifest), the partial renamed into place and the state forgotten.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "results/answer_blocks.hpp"
#include "run/kept_blocks.hpp"
#include "run/run_identity.hpp"

namespace quorvane {

struct OwnFileRequest {
  const std::string& outputPath;
  const RunIdentity& identity;
  const AnswerText& answer;  // the blocks of this run: a shard's slice of the sources
  bool resume = false;       // keep what an interrupted run of this identity left
  bool shard = false;        // a shard's part: a manifest is written beside it
};

// Opens the file: afresh, or (with `resume`) after the blocks of an
// interrupted run that its saved state and partial file prove, noting on
// `notes` when there are none. Throws InputError when the saved run cannot
// be continued as this one, OutputError when the file cannot be written or
// when the partial file beside it is another job's (a shared matrix, or a
// run that differs from this one), which is then left as it is.
std::unique_ptr<JobOutput> openOwnFile(const OwnFileRequest& request, std::ostream& notes);

}  // namespace quorvane
