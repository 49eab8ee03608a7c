// A job once its grid is loaded and its question resolved: what the ways of
// writing the answer (a file of its own, or rows of one shared matrix) share.
#pragma once

#include <ostream>
#include <string>

#include "main/all_pairs.hpp"
#include "main/job.hpp"
#include "main/recorded_results.hpp"
#include "main/run_identity.hpp"
#include "results/answer_blocks.hpp"
#include "search/cost_engine.hpp"

namespace quorvane {

struct LoadedJob {
  const AnswerText& answer;  // this run's blocks: its shard's slice of the sources
  const CostModel& model;
  RunIdentity identity;
  AllPairsOptions options;
};

// Runs the blocks of `job` from `options.startsAlreadyWritten` on into `out`,
// with the progress line the settings ask for.
JobOutcome runSlice(const JobSettings& settings, const LoadedJob& job, KeptBlocks& out, const AllPairsOptions& options,
                    std::ostream& progressOut);

// Writes the companion that names a matrix's rows and columns.
void writeAxes(const std::string& outputPath, const AnswerText& answer);

}  // namespace quorvane
