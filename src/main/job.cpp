// Running one job from points file (or raster) to answer file, resumably.
#include "main/job.hpp"

#include <new>
#include <optional>
#include <sstream>

#include "grid/dense_grid.hpp"
#include "grid/input_error.hpp"
#include "grid/shown_text.hpp"
#include "main/all_pairs.hpp"
#include "main/error_report.hpp"
#include "main/grid_input.hpp"
#include "main/memory_need.hpp"
#include "main/question.hpp"
#include "main/recorded_results.hpp"
#include "main/resume.hpp"
#include "main/shard_manifest.hpp"
#include "results/output_error.hpp"
#include "results/output_lock.hpp"
#include "results/output_target.hpp"
#include "results/results_file.hpp"

namespace quorvane {
namespace {

// What an interrupted run with this identity left that can be kept; nullopt
// (with a note) when there is none to continue. Throws InputError when the
// saved run cannot be continued as this one.
std::optional<SavedState> findResumablePart(const std::string& outputPath, const RunIdentity& identity,
                                            const AnswerText& answer, std::size_t starts, std::ostream& notes) {
  SavedState saved = loadRunState(outputPath);
  const auto refuse = [&](const std::string& reason) {
    return InputError("cannot resume the run for " + quotedName(outputPath) + ": " + reason +
                      "; run without --resume to start afresh");
  };
  if (saved.status == SavedState::Status::kDamaged) throw refuse("its saved state is damaged");
  if (saved.status == SavedState::Status::kFound) {
    const std::string difference = identity.firstDifference(saved.identity);
    if (!difference.empty()) throw refuse(difference);
    const std::optional<PartialExtent> extent = verifyPartial(outputPath, saved, answer, starts);
    if (extent) {
      saved.blocks.resize(extent->blocks);  // only what the partial file proves
      return saved;
    }
  }
  notes << "No interrupted run to resume for " << escapedText(outputPath) << "; starting afresh.\n";
  return std::nullopt;
}

std::uint64_t bytesOf(const std::string& header, const std::vector<BlockRecord>& blocks) {
  std::uint64_t bytes = header.size();
  for (const BlockRecord& block : blocks) bytes += block.length;
  return bytes;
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
  return text.str();
}

// Refuses every pair of a large raster unless asked for by --all or narrowed
// by a list of sources or targets.
void requireAllWhenLarge(const GridInput& input, std::size_t openPoints, const JobSettings& settings) {
  const bool narrowed = !settings.sourcesPath.empty() || !settings.targetsPath.empty();
  if (!input.fromRaster || openPoints <= kRasterPointsWithoutAll || settings.all || narrowed) return;
  throw UsageError("raster \"" + settings.pointsPath + "\" has " + std::to_string(openPoints) +
                   " open cells, more than " + std::to_string(kRasterPointsWithoutAll) +
                   " for every pair of them; give --sources or --targets, or --all to run them all");
}

// The plan of this run's answer: its shard's slice of the sources, every target.
AnswerPlan planFor(const JobSettings& settings, const GridInput& input, const DenseGrid& grid) {
  AnswerPlan plan;
  if (settings.mapCoordinates) plan.mapPlacement = input.geo;
  plan.format = settings.format;
  plan.precision = settings.precision;
  plan.float32 = settings.float32;
  plan.sparse = settings.maxCost.has_value();
  plan.nearest = settings.nearest;
  plan.sources = resolvePointList(settings.sourcesPath, grid, settings.pointsPath);
  plan.targets = resolvePointList(settings.targetsPath, grid, settings.pointsPath);
  const std::size_t first = settings.shard.firstStart(plan.sources.size());
  const std::size_t end = settings.shard.endStart(plan.sources.size());
  plan.sources = std::vector<std::size_t>(plan.sources.begin() + static_cast<std::ptrdiff_t>(first),
                                          plan.sources.begin() + static_cast<std::ptrdiff_t>(end));
  return plan;
}

CostQuestion questionFor(const JobSettings& settings, const AnswerPlan& plan) {
  CostQuestion question;
  question.targets = plan.targets;
  if (settings.maxCost) question.maxCost = *settings.maxCost;
  question.nearest = settings.nearest;
  return question;
}

// Writes the companion that names a matrix's rows and columns.
void writeAxes(const std::string& outputPath, const AnswerText& answer) {
  ResultsFile axes(axesPathFor(outputPath), answer.axesText());
  axes.commit();
}

// Runs every block of `answer` into the output, keeping finished blocks
// whatever happens.
AllPairsOutcome runRecorded(const CostModel& model, const AnswerText& answer, RecordedResults& recorded,
                            ProgressTracker& progress, const AllPairsOptions& options) {
  try {
    return runAllPairs(model, answer, recorded, progress, options);
  } catch (const OutputError& e) {
    recorded.keep();
    throw OutputError(std::string(e.what()) + "; " + std::to_string(recorded.blocks()) + " of " +
                      std::to_string(answer.plan().sources.size()) +
                      " start blocks are kept, and the same command with --resume " +
                      "continues from there once the cause (such as a full disk) is mended");
  } catch (...) {
    recorded.keep();  // finished blocks are never thrown away
    throw;
  }
}

// The run from the loaded grid on; the output is checked and locked.
JobOutcome runLoadedJob(const JobSettings& settings, const GridInput& input, std::ostream& out, std::ostream& notes) {
  const PointsFile& points = input.points;
  const DenseGrid grid(points);
  requireAllWhenLarge(input, grid.openPoints().size(), settings);
  const AnswerText answer(grid, planFor(settings, input, grid));
  const CostModel model(grid, settings.engine, questionFor(settings, answer.plan()), settings.prices);
  const std::size_t starts = answer.plan().sources.size();

  AllPairsOptions options;
  options.threads = settings.threads;
  options.precision = settings.precision;
  options.stop = settings.stop;
  options.endStart = starts;

  const RunIdentity identity{
      points.contentHash,    engineName(settings.engine), settings.precision.digits,
      settings.shard.text(), grid.openPoints().size(),    answerIdentity(settings, answer.plan()),
      settings.prices};
  std::optional<SavedState> continued;
  if (settings.resume) continued = findResumablePart(settings.outputPath, identity, answer, starts, notes);

  std::optional<ResultsFile> results;
  if (continued) {
    results.emplace(settings.outputPath, bytesOf(answer.header(), continued->blocks));
    options.startsAlreadyWritten = continued->blocks.size();
  } else {
    results.emplace(settings.outputPath, answer.header());
  }
  RunJournal journal(settings.outputPath, identity, continued ? continued->blocks : std::vector<BlockRecord>{});
  RecordedResults recorded(*results, journal, options.startsAlreadyWritten);

  ProgressPrinter printer(out, settings.progressStyle);
  ProgressTracker progress(static_cast<std::uint64_t>(starts) * answer.plan().targets.size(), printer,
                           settings.progressRate);
  const AllPairsOutcome outcome = runRecorded(model, answer, recorded, progress, options);

  JobOutcome report;
  report.resumed = continued.has_value();
  report.startsKept = options.startsAlreadyWritten;
  report.starts = starts;
  report.startsWritten = outcome.nextStart - options.firstStart;
  if (outcome.stopped) {
    recorded.keep();
    report.stopped = true;
    return report;
  }
  out << "Saving results. Do not close this window." << std::endl;
  if (answer.plan().format == AnswerFormat::kNpy) writeAxes(settings.outputPath, answer);
  results->commit();
  journal.forget();
  if (!settings.shard.whole()) writeShardManifest(settings.outputPath, identity);
  out << "\nResults written to " << escapedText(settings.outputPath) << "\n";
  return report;
}

}  // namespace

JobOutcome runJob(const JobSettings& settings, std::ostream& out, std::ostream& notes) {
  // Before any work: a bad output name must not cost a run.
  std::vector<std::string> inputs = {settings.pointsPath};
  if (!settings.sourcesPath.empty()) inputs.push_back(settings.sourcesPath);
  if (!settings.targetsPath.empty()) inputs.push_back(settings.targetsPath);
  checkOutputTarget(settings.outputPath, inputs, "results file");
  const OutputLock lock(settings.outputPath, "results file");
  const GridInput input = readGridInput(settings.pointsPath, settings.stop);
  const GridSize size = gridSizeOf(input.points);
  const std::uint64_t need = runNeed(size, resolveThreadCount(settings.threads));
  requireMemory(need, size, settings.pointsPath);
  try {
    return runLoadedJob(settings, input, out, notes);
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, settings.pointsPath) + ", and this process could not get it");
  }
}

}  // namespace quorvane
