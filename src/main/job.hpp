// A job: load the points, run every pair of a range of starts, and save the results.
#pragma once

#include <atomic>
#include <ostream>
#include <string>

#include "main/cost_engine.hpp"
#include "main/progress.hpp"
#include "results/number_format.hpp"

namespace quorvane {

struct JobSettings {
  std::string pointsPath;
  std::string outputPath = "results.csv";
  Engine engine = Engine::kFast;
  unsigned threads = 0;  // 0: one per hardware thread
  Precision precision;
  ProgressPrinter::Style progressStyle = ProgressPrinter::Style::kOverwrite;
  const std::atomic<bool>* stop = nullptr;
};

enum class JobResult { kWritten, kStopped };

// Runs the job, writing progress and the saving messages to `out`.
// Throws InputError or OutputError for failures the user can mend; the
// previous results file is then left as it was.
JobResult runJob(const JobSettings& settings, std::ostream& out);

}  // namespace quorvane
