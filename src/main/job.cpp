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
#include "main/loaded_job.hpp"
#include "main/memory_need.hpp"
#include "main/question.hpp"
#include "main/recorded_results.hpp"
#include "main/resume.hpp"
#include "main/shard_manifest.hpp"
#include "main/shared_matrix_run.hpp"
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

// The plan of the whole answer: every source of the question, every target.
AnswerPlan planFor(const JobSettings& settings, const GridInput& input, const DenseGrid& grid) {
  AnswerPlan plan;
  if (settings.mapCoordinates) plan.mapPlacement = input.geo;
  plan.format = settings.format;
  plan.precision = settings.precision;
  plan.float32 = settings.float32;
  plan.sparse = settings.maxCost.has_value();
  plan.nearest = settings.nearest;
  plan.sources = resolvePointList(settings.sourcesPath, grid, input.geo, settings.pointsPath);
  plan.targets = resolvePointList(settings.targetsPath, grid, input.geo, settings.pointsPath);
  return plan;
}

// This shard's slice of the plan's sources.
AnswerPlan sliceFor(const Shard& shard, AnswerPlan plan) {
  const std::size_t first = shard.firstStart(plan.sources.size());
  const std::size_t end = shard.endStart(plan.sources.size());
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

// The run into a file of its own (a whole run, or a shard's own file).
JobOutcome runIntoOwnFile(const JobSettings& settings, const LoadedJob& job, std::ostream& out, std::ostream& notes) {
  const AnswerText& answer = job.answer;
  const std::size_t starts = answer.plan().sources.size();
  AllPairsOptions options = job.options;
  std::optional<SavedState> continued;
  if (settings.resume) continued = findResumablePart(settings.outputPath, job.identity, answer, starts, notes);

  std::optional<ResultsFile> results;
  if (continued) {
    results.emplace(settings.outputPath, bytesOf(answer.header(), continued->blocks));
    options.startsAlreadyWritten = continued->blocks.size();
  } else {
    results.emplace(settings.outputPath, answer.header());
  }
  RunJournal journal(settings.outputPath, job.identity, continued ? continued->blocks : std::vector<BlockRecord>{});
  RecordedResults recorded(*results, journal, options.startsAlreadyWritten);
  JobOutcome report = runSlice(settings, job, recorded, options, out);
  report.resumed = continued.has_value();
  if (report.stopped) return report;
  out << "Saving results. Do not close this window." << std::endl;
  if (answer.plan().format == AnswerFormat::kNpy) writeAxes(settings.outputPath, answer);
  results->commit();
  journal.forget();
  if (!settings.shard.whole()) writeShardManifest(settings.outputPath, job.identity);
  out << "\nResults written to " << escapedText(settings.outputPath) << "\n";
  return report;
}

// The run from the loaded grid on; the output is checked and locked.
JobOutcome runLoadedJob(const JobSettings& settings, const GridInput& input, std::ostream& out, std::ostream& notes) {
  const PointsFile& points = input.points;
  const DenseGrid grid(points);
  requireAllWhenLarge(input, grid.openPoints().size(), settings);
  AnswerPlan wholePlan = planFor(settings, input, grid);
  const AnswerText answer(grid, sliceFor(settings.shard, wholePlan));
  const CostModel model(grid, settings.engine, questionFor(settings, answer.plan()), settings.prices);

  AllPairsOptions options;
  options.threads = settings.threads;
  options.precision = settings.precision;
  options.stop = settings.stop;
  options.endStart = answer.plan().sources.size();
  // Of the whole question, not this shard's slice of the starts: the shards
  // of one shared matrix must agree on it.
  const RunIdentity identity{points.contentHash,    engineName(settings.engine), settings.precision.digits,
                             settings.shard.text(), grid.openPoints().size(),    answerIdentity(settings, wholePlan),
                             settings.prices};
  const LoadedJob job{answer, model, identity, options};
  if (writesSharedMatrix(settings)) {
    const AnswerText whole(grid, std::move(wholePlan));
    return runIntoSharedMatrix(settings, job, whole, out, notes);
  }
  return runIntoOwnFile(settings, job, out, notes);
}

}  // namespace

JobOutcome runJob(const JobSettings& settings, std::ostream& out, std::ostream& notes) {
  // Before any work: a bad output name must not cost a run.
  std::vector<std::string> inputs = {settings.pointsPath};
  if (!settings.sourcesPath.empty()) inputs.push_back(settings.sourcesPath);
  if (!settings.targetsPath.empty()) inputs.push_back(settings.targetsPath);
  checkOutputTarget(settings.outputPath, inputs, "results file");
  // Shards writing one shared matrix each lock their own part of it.
  const OutputLock lock(writesSharedMatrix(settings) ? sharedPartName(settings) : settings.outputPath, "results file");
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
