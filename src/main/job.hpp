// A job: load the points, run every pair of a range of starts, and save the results.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "main/progress.hpp"
#include "main/shard.hpp"
#include "results/answer_format.hpp"
#include "results/number_format.hpp"
#include "search/cost_engine.hpp"
#include "search/step_price.hpp"

namespace quorvane {

// Beyond this many open cells, the all-pairs run on a raster asks for --all,
// --sources or --targets: every cell of a raster is a point, and the rows
// grow as their square.
inline constexpr std::size_t kRasterPointsWithoutAll = 20000;

struct JobSettings {
  std::string pointsPath;  // a points file, or a raster where GIS support is built in
  std::string outputPath = "results.csv";
  Engine engine = Engine::kFast;
  // The step prices; the standard ones unless --prices chose others.
  StepPrices prices = StepPrices();
  unsigned threads = 0;  // 0: one per hardware thread
  Precision precision;
  Shard shard;
  // The question: lists of starts and goals (empty: every open point), the
  // cost beyond which a pair has no answer, and how many nearest goals.
  std::string sourcesPath;
  std::string targetsPath;
  std::optional<double> maxCost;
  std::size_t nearest = 0;
  // The answer's form: by default the output name's ending decides.
  AnswerFormat format = AnswerFormat::kCsv;
  bool float32 = false;
  // Point columns as the map positions of the cells' centres (the input's
  // georeference, or cell units for a points file) instead of indices.
  bool mapCoordinates = false;
  // Every pair even of a raster with more than kRasterPointsWithoutAll open
  // cells, when no --sources or --targets narrow the question.
  bool all = false;
  // Continue the interrupted run saved beside outputPath, if there is one.
  bool resume = false;
  ProgressPrinter::Style progressStyle = ProgressPrinter::Style::kOverwrite;
  // The progress line also gives pairs per second and the time left (the
  // dialogue keeps its own plain line).
  bool progressRate = false;
  // Set (by Ctrl-C) to stop at the next block boundary, resumably.
  const std::atomic<bool>* stop = nullptr;
};

struct JobOutcome {
  bool stopped = false;           // interrupted; the partial results and run state are kept
  bool resumed = false;           // continued an interrupted run
  std::size_t startsKept = 0;     // blocks of an interrupted run kept, not computed again
  std::size_t startsWritten = 0;  // blocks in the file, this run's and earlier ones
  std::size_t starts = 0;         // blocks the whole range needs
};

// Runs the job, writing progress and the saving messages to `out`, and notes
// (such as starting afresh when asked to resume) to `notes`.
// Throws InputError or OutputError for failures the user can mend, and
// UsageError for a whole large raster without `all`; the previous results
// file is then left as it was.
JobOutcome runJob(const JobSettings& settings, std::ostream& out, std::ostream& notes);

}  // namespace quorvane
