// A job: one all-pairs question from its settings to a finished answer file,
// resumably. Building a Job checks and locks the output, reads the grid and
// plans the question; open() gives the sink its blocks go to, whether a file
// of its own or its rows of a matrix that its shards share. Computing the
// blocks is runMatrixJob's (matrix_job.hpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "results/answer_blocks.hpp"
#include "results/answer_format.hpp"
#include "results/number_format.hpp"
#include "run/grid_input.hpp"
#include "run/kept_blocks.hpp"
#include "run/matrix_plan.hpp"
#include "run/memory_need.hpp"
#include "run/shard.hpp"
#include "search/cost_engine.hpp"
#include "search/step_price.hpp"
#include "system/error_types.hpp"

namespace quorvane {

// Beyond this many open points, the all-pairs run asks for --all, --sources
// or --targets: the rows grow as their square (20,000 points give 400
// million rows, tens of gigabytes of text), whether the grid came as a
// raster or as a points file.
inline constexpr std::size_t kOpenPointsWithoutAll = 20000;

struct JobSettings {
  std::string pointsPath;  // a points file, or a raster where GIS support is built in
  std::string outputPath = "results.csv";
  Engine engine = Engine::kFast;
  // The step prices; the standard ones unless --prices chose others.
  StepPrices prices = StepPrices();
  // How the grid is read: its angle convention, friction and corner rule
  // (its prices are taken from `prices`), and where a note on it goes.
  GridReading gridReading;
  unsigned threads = 0;  // 0: one per CPU this process may use
  Precision precision;
  Shard shard;
  // The question: lists of sources and targets (empty: every open point),
  // the cost beyond which a pair has no answer, and how many nearest targets.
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
  // Every pair even of a grid with more than kOpenPointsWithoutAll open
  // points, when no --sources or --targets narrow the question.
  bool all = false;
  // Whether a points file (not a raster) of more open points than that needs
  // `all` too. The dialogue has always run every pair of the file it is
  // given, and keeps doing so.
  bool largePointsFileNeedsAll = true;
  // Continue the interrupted run saved beside outputPath, if there is one.
  bool resume = false;
  // How the sources reach the search (not part of the run's identity).
  SourceBatching batching = SourceBatching::kAuto;
  // Where the sweeps start (not part of the run's identity either).
  SweepOrigin sweeps = SweepOrigin::kAuto;
  // Set (by Ctrl-C) to stop at the next block boundary, resumably.
  const std::atomic<bool>* stop = nullptr;
};

class Job {
 public:
  // Before any work, checks the output name and every name written beside
  // it against the inputs, locks it and removes what killed runs of it left;
  // then reads the grid, checks that the machine has the memory the run
  // needs (before a friction is read, and again once the question and the
  // way it is swept are known), plans the question, and checks that the
  // answer fits in the free space of its file system (not when resuming). Throws InputError or OutputError for
  // failures the user can mend, UsageError for a whole large raster without
  // `all`, Interrupted when stopped while reading; nothing is written then.
  explicit Job(const JobSettings& settings);
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  const JobSettings& settings() const;
  // This run's blocks: its shard's slice of the sources, against every target.
  const AnswerText& answer() const;
  const CostModel& model() const;
  // How this run's blocks are computed (planMatrix): as settings() asks,
  // and for kAuto as decided for this run's sources.
  const MatrixPlan& matrixPlan() const;

  // Opens the answer for this run's blocks: afresh, or after what an
  // interrupted run left when resuming (its blocks() counts those kept).
  // Notes, such as finding nothing to resume, go to `notes`. Throws
  // InputError or OutputError.
  JobOutput& open(std::ostream& notes);

  // The error for an allocation that failed after all: how much the job
  // needs and for what grid.
  InputError outOfMemory() const;

  // The output's locks, held from before any work until the job goes.
  struct Locks;

 private:
  struct Plan;
  const JobSettings settings_;
  std::unique_ptr<const Locks> locks_;
  const GridInput input_;
  const GridSize size_;
  std::unique_ptr<const Plan> plan_;  // the tables built from the grid
  std::unique_ptr<JobOutput> output_;
};

}  // namespace quorvane
