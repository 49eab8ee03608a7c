// A job from its settings to an opened answer: the output checked and
// locked, the grid read, the question planned and the run's identity named.
#include "run/job.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include "grid/dense_grid.hpp"
#include "results/output_lock.hpp"
#include "results/output_target.hpp"
#include "results/row_text.hpp"
#include "run/disk_need.hpp"
#include "run/own_file_output.hpp"
#include "run/question.hpp"
#include "run/run_identity.hpp"
#include "run/shared_matrix_output.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Whether the run writes its rows into a matrix that all shards share: a
// shard of a job whose answer has a fixed length per block (.npy).
bool writesSharedMatrix(const JobSettings& settings) {
  return !settings.shard.whole() && settings.format == AnswerFormat::kNpy;
}

std::vector<std::string> inputsOf(const JobSettings& settings) {
  std::vector<std::string> inputs = {settings.pointsPath};
  if (!settings.sourcesPath.empty()) inputs.push_back(settings.sourcesPath);
  if (!settings.targetsPath.empty()) inputs.push_back(settings.targetsPath);
  inputs.insert(inputs.end(), settings.gridReading.barrierPaths.begin(), settings.gridReading.barrierPaths.end());
  return inputs;
}

// The names the job writes beside its output besides the usual companions:
// a matrix's axes file, and a shard's own lock.
std::vector<std::string> companionsOf(const JobSettings& settings) {
  std::vector<std::string> companions;
  if (settings.format == AnswerFormat::kNpy) companions.push_back(axesPathFor(settings.outputPath));
  if (writesSharedMatrix(settings)) companions.push_back(sharedPartLockPath(settings.outputPath, settings.shard));
  return companions;
}

}  // namespace

// The output's locks: the shards of one shared matrix hold the output's lock
// together, so that no other writer of it runs meanwhile, and each its own
// shard's lock alone; any other run holds the output's lock alone.
struct Job::Locks {
  explicit Locks(const JobSettings& settings)
      : output(settings.outputPath, "results file",
               writesSharedMatrix(settings) ? LockMode::kShared : LockMode::kExclusive,
               [&] { removeLeftTemporaries(settings.outputPath, companionsOf(settings), inputsOf(settings)); }) {
    if (writesSharedMatrix(settings)) {
      part.emplace(LockName{sharedPartLockPath(settings.outputPath, settings.shard),
                            "shard " + settings.shard.text() + " of results file " + quotedName(settings.outputPath)});
    }
  }

  const OutputLock output;
  std::optional<OutputLock> part;
};

namespace {

// Before any work, so that a bad output name costs no run: the output and
// every name written beside it are checked against the inputs, then locked.
std::unique_ptr<const Job::Locks> lockOutput(const JobSettings& settings) {
  checkOutputTarget(settings.outputPath, inputsOf(settings), "results file", companionsOf(settings));
  return std::make_unique<const Job::Locks>(settings);
}

// Refuses every pair of a large grid unless asked for by --all or narrowed
// by a list of sources or targets.
void requireAllWhenLarge(const GridInput& input, std::size_t openPoints, const JobSettings& settings) {
  const bool narrowed = !settings.sourcesPath.empty() || !settings.targetsPath.empty();
  const bool applies = input.fromRaster || settings.largePointsFileNeedsAll;
  if (!applies || openPoints <= kOpenPointsWithoutAll || settings.all || narrowed) return;
  const std::string what = input.fromRaster ? "raster " : "points file ";
  const std::string points = input.fromRaster ? " open cells" : " open points";
  throw UsageError(what + quotedName(settings.pointsPath) + " has " + std::to_string(openPoints) + points +
                   ", more than " + std::to_string(kOpenPointsWithoutAll) +
                   " for every pair of them; give --sources or --targets, or --all to run them all");
}

// The answer's point columns and units. Under --coords map the cells'
// centres on the grid's placement, distances in its map units; a points
// file read on a lattice (--cell-size, --origin) names its cells as its rows
// do, and prices costs and distances in its map units; a raster's
// --cell-size prices its costs only.
void placeAnswer(AnswerPlan& plan, const JobSettings& settings, const GridInput& input, const CellPlacement& lattice) {
  if (settings.mapCoordinates) {
    plan.mapPlacement = input.geo;
    plan.distanceUnit = std::abs(input.geo.transform[1]);
  }
  if (!input.fromRaster && !lattice.standard()) {
    if (!settings.mapCoordinates) plan.lattice = lattice;
    plan.distanceUnit = lattice.cellSize;
  }
  plan.costUnit = costUnitOf(settings.gridReading, input.fromRaster ? &input.geo : nullptr, settings.pointsPath);
}

// The plan of the whole answer: every source of the question, every target.
AnswerPlan wholePlanFor(const JobSettings& settings, const GridInput& input, const DenseGrid& grid) {
  requireAllWhenLarge(input, grid.openPoints().size(), settings);
  AnswerPlan plan;
  placeAnswer(plan, settings, input, grid.cells().placement);
  plan.format = settings.format;
  plan.precision = settings.precision;
  plan.float32 = settings.float32;
  plan.sparse = settings.maxCost.has_value();
  plan.nearest = settings.nearest;
  plan.sources = resolvePointList(settings.sourcesPath, grid, input.geo, settings.pointsPath, settings.stop);
  plan.targets = resolvePointList(settings.targetsPath, grid, input.geo, settings.pointsPath, settings.stop);
  return plan;
}

// This shard's slice of the plan's sources.
AnswerPlan sliceFor(const Shard& shard, AnswerPlan plan) {
  const std::size_t first = shard.firstSource(plan.sources.size());
  const std::size_t end = shard.endSource(plan.sources.size());
  plan.sources = std::vector<std::size_t>(plan.sources.begin() + static_cast<std::ptrdiff_t>(first),
                                          plan.sources.begin() + static_cast<std::ptrdiff_t>(end));
  return plan;
}

CostQuestion questionFor(const JobSettings& settings, const AnswerPlan& plan) {
  CostQuestion question;
  question.targets = plan.targets;
  // The sweeps price in cells: the limit in map units divided by the cell size.
  if (settings.maxCost) question.maxCost = *settings.maxCost / plan.costUnit;
  question.nearest = settings.nearest;
  return question;
}

// The answer line of the run identity: "csv" for the plain all-pairs file.
std::string answerIdentity(const JobSettings& settings, const AnswerPlan& plan) {
  std::ostringstream text;
  text << answerFormatName(plan.format);
  if (plan.format == AnswerFormat::kNpy) text << (plan.float32 ? " float32" : " float64");
  if (settings.maxCost) text << " max-cost " << std::hexfloat << *settings.maxCost << std::defaultfloat;
  if (settings.nearest > 0) text << " nearest " << settings.nearest;
  if (!settings.sourcesPath.empty()) text << " sources " << std::hex << hashOfIndices(plan.sources) << std::dec;
  if (!settings.targetsPath.empty()) text << " targets " << std::hex << hashOfIndices(plan.targets) << std::dec;
  if (plan.mapPlacement) text << " coords map";
  // Timed costs are seconds: the cell's side in metres (--cell-size or the
  // raster's own) scales them.
  if (settings.gridReading.timed) text << " seconds " << std::hexfloat << plan.costUnit << std::defaultfloat;
  const GridReading& reading = settings.gridReading;
  if (reading.cellSize || reading.origin) {
    const CellPlacement placement = reading.placement();
    text << " placement " << std::hexfloat << placement.cellSize << " " << placement.originX << " " << placement.originY
         << std::defaultfloat;
  }
  return text.str();
}

// The first memory check, before a friction or the large tables are read
// or built: the grid and one sweep, which every question needs.
void checkGridMemory(const JobSettings& settings, const PointsFile& points) {
  const GridSize size = gridSizeOf(points);
  requireMemoryQuietly(gridRunNeed(size, settings.gridReading.mayHaveFriction()), heldBytes(size, {}), size,
                       settings.pointsPath);
}

// The room a block of text takes per row, as the encoder sizes (and so
// touches) its buffers: point columns as wide as the grid's widest, and
// room for a cost and a distance.
std::uint64_t rowRoomOf(const JobSettings& settings, const GridSize& size) {
  const auto digits = [](std::uint64_t value) { return std::to_string(value).size(); };
  const std::uint64_t point = settings.mapCoordinates || settings.gridReading.cellSize || settings.gridReading.origin
                                  ? kMaxMapColumnsLength
                                  : digits(size.width - 1) + digits(size.height - 1) + 2;
  return 2 * point + 2 * 32 + 2;
}

// The question the settings ask of this run's slice of the sources.
MatrixQuestion matrixQuestionOf(const JobSettings& settings, const GridSize& size, const DenseGrid& grid,
                                const AnswerPlan& plan) {
  MatrixQuestion question;
  question.size = size;
  question.nodes = grid.openPoints().size();
  question.sources = plan.sources.size();
  question.targets = plan.targets.size();
  question.engine = settings.engine;
  question.nearest = plan.nearest;
  question.cutOff = settings.maxCost.has_value();
  question.threads = settings.threads;
  question.batching = settings.batching;
  question.sweeps = settings.sweeps;
  return question;
}

// What the run's memory estimate counts beside the question: its answer's
// blocks in the form chosen, and what the process holds already (the points
// read, the grid built from them and the plan).
MatrixRoom matrixRoomOf(const JobSettings& settings, const GridSize& size, const AnswerText& answer) {
  const AnswerPlan& plan = answer.plan();
  MatrixRoom room;
  room.friction = settings.gridReading.mayHaveFriction();
  const std::uint64_t targets = plan.targets.size();
  const std::uint64_t rows = plan.nearest > 0 ? std::min<std::uint64_t>(plan.nearest, targets) : targets;
  room.blockBytes = plan.format == AnswerFormat::kNpy ? answer.fixedBlockBytes() : rows * rowRoomOf(settings, size);
  // A .csv.zst block is made as text first, then compressed beside it.
  if (plan.format == AnswerFormat::kCsvZst) room.blockBytes *= 2;
  AllPairsShape counted;
  counted.size = size;
  counted.sources = plan.sources.size();
  counted.targets = targets;
  room.held = heldBytes(size, {.grid = true, .friction = room.friction}) + answerPlanNeed(counted);
  return room;
}

// The run's shape as the memory estimates see it, swept as `plan` says.
AllPairsShape shapeOf(const JobSettings& settings, const GridSize& size, const DenseGrid& grid,
                      const AnswerText& answer, const MatrixPlan& plan) {
  return shapeOf(matrixQuestionOf(settings, size, grid, answer.plan()), matrixRoomOf(settings, size, answer), plan);
}

// How the run computes its blocks (planMatrix), with the memory that way
// needs checked. Decided on this run's slice of the sources, the same for
// every resume of it while the matrix fits. Throws InputError where the way
// taken needs more memory than the machine has.
MatrixPlan matrixPlanFor(const JobSettings& settings, const GridSize& size, const DenseGrid& grid,
                         const AnswerText& answer) {
  const MatrixQuestion question = matrixQuestionOf(settings, size, grid, answer.plan());
  const MatrixRoom room = matrixRoomOf(settings, size, answer);
  const MatrixPlan plan = planMatrix(question, room);
  const AllPairsShape shape = shapeOf(question, room, plan);
  if (!plan.fromTargets) {
    requireMemory(sourceSweepsNeed(shape), room.held, size, settings.pointsPath);
    return plan;
  }
  requireMemory(targetSweepsNeed(shape), room.held, size, settings.pointsPath,
                " and the costs of " + std::to_string(shape.sources) + " sources to " + std::to_string(shape.targets) +
                    " targets swept from the targets");
  return plan;
}

}  // namespace

// The tables a job builds from its grid, once.
struct Job::Plan {
  Plan(const JobSettings& settings, const GridInput& input, const GridSize& size)
      : grid(input.points),
        wholePlan(wholePlanFor(settings, input, grid)),
        answer(grid, sliceFor(settings.shard, wholePlan)),
        matrixPlan(matrixPlanFor(settings, size, grid, answer)),
        // A stop while a large grid's graph is built ends the job before
        // anything is written; a small one's is built before a stop is seen.
        model(grid, settings.engine, questionFor(settings, answer.plan()), settings.prices,
              CostModel::buildsQuickly(grid) ? nullptr : settings.stop),
        // Of the whole question, not this shard's slice of the sources: the
        // shards of one shared matrix must agree on it.
        identity{input.points.contentHash, engineName(settings.engine), settings.precision.digits,
                 settings.shard.text(),    grid.openPoints().size(),    answerIdentity(settings, wholePlan),
                 settings.prices} {
    if (writesSharedMatrix(settings)) whole.emplace(grid, wholePlan);
  }

  const DenseGrid grid;
  const AnswerPlan wholePlan;  // every source of the job
  const AnswerText answer;     // this shard's
  // Decided, and the memory checked, before the model's tables are built.
  const MatrixPlan matrixPlan;
  const CostModel model;
  const RunIdentity identity;
  // The whole matrix, where the shards share one.
  std::optional<AnswerText> whole;
};

namespace {

GridReading readingOf(const JobSettings& settings) {
  GridReading reading = settings.gridReading;
  reading.prices = settings.prices;
  reading.checkMemory = [&settings](const PointsFile& points) { checkGridMemory(settings, points); };
  return reading;
}

}  // namespace

Job::Job(const JobSettings& settings)
    : settings_(settings),
      locks_(lockOutput(settings_)),
      input_(readGridInput(settings_.pointsPath, settings_.stop, readingOf(settings_))),
      size_(gridSizeOf(input_.points)) {
  try {
    plan_ = std::make_unique<const Plan>(settings_, input_, size_);
  } catch (const std::bad_alloc&) {
    throw outOfMemory();
  }
  // A resumed run's kept blocks are known only once its state is read; it
  // is left to the disk.
  if (!settings_.resume) {
    requireDiskRoom(settings_.outputPath, answerBytesAtLeast(plan_->answer, !writesSharedMatrix(settings_)));
  }
}

Job::~Job() = default;

const JobSettings& Job::settings() const { return settings_; }
const AnswerText& Job::answer() const { return plan_->answer; }
const CostModel& Job::model() const { return plan_->model; }
const MatrixPlan& Job::matrixPlan() const { return plan_->matrixPlan; }

JobOutput& Job::open(std::ostream& notes) {
  const Plan& plan = *plan_;
  if (writesSharedMatrix(settings_)) {
    output_ =
        openSharedMatrix({settings_.outputPath, plan.identity, *plan.whole, settings_.shard, settings_.resume}, notes);
  } else {
    output_ = openOwnFile(
        {settings_.outputPath, plan.identity, plan.answer, settings_.resume, !settings_.shard.whole()}, notes);
  }
  return *output_;
}

InputError Job::outOfMemory() const {
  std::uint64_t need = gridRunNeed(size_, settings_.gridReading.mayHaveFriction());
  if (plan_) {
    const AllPairsShape shape = shapeOf(settings_, size_, plan_->grid, plan_->answer, plan_->matrixPlan);
    need = plan_->matrixPlan.fromTargets ? targetSweepsNeed(shape) : sourceSweepsNeed(shape);
  }
  return InputError(outOfMemoryMessage(need, size_, settings_.pointsPath) + ", and this process could not get it");
}

}  // namespace quorvane
