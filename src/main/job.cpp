// Running one job from points file to results file, resumably.
#include "main/job.hpp"

#include <new>
#include <optional>

#include "grid/dense_grid.hpp"
#include "grid/input_error.hpp"
#include "grid/points_file.hpp"
#include "grid/shown_text.hpp"
#include "main/all_pairs.hpp"
#include "main/memory_need.hpp"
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
                                            std::size_t starts, std::ostream& notes) {
  SavedState saved = loadRunState(outputPath);
  const auto refuse = [&](const std::string& reason) {
    return InputError("cannot resume the run for " + quotedName(outputPath) + ": " + reason +
                      "; run without --resume to start afresh");
  };
  if (saved.status == SavedState::Status::kDamaged) throw refuse("its saved state is damaged");
  if (saved.status == SavedState::Status::kFound) {
    const std::string difference = identity.firstDifference(saved.identity);
    if (!difference.empty()) throw refuse(difference);
    const std::optional<PartialExtent> extent = verifyPartial(outputPath, saved, starts);
    if (extent) {
      saved.blocks.resize(extent->blocks);  // only what the partial file proves
      return saved;
    }
  }
  notes << "No interrupted run to resume for " << escapedText(outputPath) << "; starting afresh.\n";
  return std::nullopt;
}

std::uint64_t bytesOf(const std::vector<BlockRecord>& blocks) {
  std::uint64_t bytes = kResultsHeader.size();
  for (const BlockRecord& block : blocks) bytes += block.length;
  return bytes;
}

// The run from the loaded points on; the output is checked and locked.
JobOutcome runLoadedJob(const JobSettings& settings, const PointsFile& points, std::ostream& out, std::ostream& notes) {
  const DenseGrid grid(points);
  const CostModel model(grid, settings.engine);
  const std::size_t n = grid.openPoints().size();

  AllPairsOptions options;
  options.threads = settings.threads;
  options.precision = settings.precision;
  options.stop = settings.stop;
  options.firstStart = settings.shard.firstStart(n);
  options.endStart = settings.shard.endStart(n);
  const std::size_t starts = options.endStart - options.firstStart;

  const RunIdentity identity{points.contentHash, engineName(settings.engine), settings.precision.digits,
                             settings.shard.text(), n};
  std::optional<SavedState> continued;
  if (settings.resume) continued = findResumablePart(settings.outputPath, identity, starts, notes);

  std::optional<ResultsFile> results;
  if (continued) {
    results.emplace(settings.outputPath, bytesOf(continued->blocks));
    options.startsAlreadyWritten = continued->blocks.size();
  } else {
    results.emplace(settings.outputPath);
  }
  RunJournal journal(settings.outputPath, identity, continued ? continued->blocks : std::vector<BlockRecord>{});
  RecordedResults recorded(*results, journal, options.startsAlreadyWritten);

  ProgressPrinter printer(out, settings.progressStyle);
  ProgressTracker progress(static_cast<std::uint64_t>(starts) * n, printer);
  AllPairsOutcome outcome;
  try {
    outcome = runAllPairs(model, recorded, progress, options);
  } catch (const OutputError& e) {
    recorded.keep();
    throw OutputError(std::string(e.what()) + "; " + std::to_string(recorded.blocks()) + " of " +
                      std::to_string(starts) + " start blocks are kept, and the same command with --resume " +
                      "continues from there once the cause (such as a full disk) is mended");
  } catch (...) {
    recorded.keep();  // finished blocks are never thrown away
    throw;
  }

  JobOutcome report;
  report.resumed = continued.has_value();
  report.starts = starts;
  report.startsWritten = outcome.nextStart - options.firstStart;
  if (outcome.stopped) {
    recorded.keep();
    report.stopped = true;
    return report;
  }
  out << "Saving results. Do not close this window." << std::endl;
  results->commit();
  journal.forget();
  if (!settings.shard.whole()) writeShardManifest(settings.outputPath, identity);
  out << "\nResults written to " << escapedText(settings.outputPath) << "\n";
  return report;
}

}  // namespace

JobOutcome runJob(const JobSettings& settings, std::ostream& out, std::ostream& notes) {
  // Before any work: a bad output name must not cost a run.
  checkOutputTarget(settings.outputPath, {settings.pointsPath}, "results file");
  const OutputLock lock(settings.outputPath, "results file");
  const PointsFile points = readPointsFile(settings.pointsPath, settings.stop);
  const GridSize size = gridSizeOf(points);
  const std::uint64_t need = runNeed(size, resolveThreadCount(settings.threads));
  requireMemory(need, size, settings.pointsPath);
  try {
    return runLoadedJob(settings, points, out, notes);
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, settings.pointsPath) + ", and this process could not get it");
  }
}

}  // namespace quorvane
