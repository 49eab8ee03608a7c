// Running one job from points file to results file, resumably.
#include "main/job.hpp"

#include <optional>

#include "grid/dense_grid.hpp"
#include "grid/input_error.hpp"
#include "main/all_pairs.hpp"
#include "main/error_report.hpp"
#include "main/grid_input.hpp"
#include "main/resume.hpp"
#include "results/results_file.hpp"

namespace quorvane {
namespace {

// How much of an interrupted run with this identity can be kept; nullopt
// (with a note) when there is none to continue. Throws InputError when the
// saved run cannot be continued as this one.
std::optional<PartialExtent> findResumablePart(const std::string& outputPath, const RunIdentity& identity,
                                               std::size_t rowsPerBlock, std::size_t starts, std::ostream& notes) {
  const SavedState saved = loadRunIdentity(outputPath);
  const auto refuse = [&](const std::string& reason) {
    return InputError("cannot resume the run for \"" + outputPath + "\": " + reason +
                      "; run without --resume to start afresh");
  };
  if (saved.status == SavedState::Status::kDamaged) throw refuse("its saved state is damaged");
  std::optional<PartialExtent> continued;
  if (saved.status == SavedState::Status::kFound) {
    const std::string difference = identity.firstDifference(saved.identity);
    if (!difference.empty()) throw refuse(difference);
    continued = measurePartial(outputPath, rowsPerBlock, starts);
  }
  if (!continued) notes << "No interrupted run to resume for " << outputPath << "; starting afresh.\n";
  return continued;
}

// Refuses the whole of a large raster unless asked for by name.
void requireAllWhenLarge(const GridInput& input, std::size_t openPoints, const JobSettings& settings) {
  if (!input.fromRaster || openPoints <= kRasterPointsWithoutAll || settings.all) return;
  throw UsageError("raster \"" + settings.pointsPath + "\" has " + std::to_string(openPoints) +
                   " open cells, more than " + std::to_string(kRasterPointsWithoutAll) +
                   " for every pair of them; give --all to run them all");
}

}  // namespace

JobOutcome runJob(const JobSettings& settings, std::ostream& out, std::ostream& notes) {
  const GridInput input = readGridInput(settings.pointsPath);
  const PointsFile& points = input.points;
  const DenseGrid grid(points);
  const std::size_t n = grid.openPoints().size();
  requireAllWhenLarge(input, n, settings);
  const CostModel model(grid, settings.engine);

  AllPairsOptions options;
  options.threads = settings.threads;
  options.precision = settings.precision;
  options.stop = settings.stop;
  if (settings.mapCoordinates) options.mapPlacement = &input.geo;
  options.firstStart = settings.shard.firstStart(n);
  options.endStart = settings.shard.endStart(n);
  const std::size_t starts = options.endStart - options.firstStart;

  const RunIdentity identity{points.contentHash,
                             engineName(settings.engine),
                             settings.precision.digits,
                             settings.shard.text(),
                             n,
                             settings.mapCoordinates ? "map" : "cells"};
  std::optional<PartialExtent> continued;
  if (settings.resume) continued = findResumablePart(settings.outputPath, identity, n, starts, notes);

  std::optional<ResultsFile> results;
  if (continued) {
    results.emplace(settings.outputPath, continued->bytes);
    options.startsAlreadyWritten = continued->blocks;
  } else {
    results.emplace(settings.outputPath);
    saveRunIdentity(settings.outputPath, identity);
  }

  ProgressPrinter printer(out, settings.progressStyle);
  ProgressTracker progress(static_cast<std::uint64_t>(starts) * n, printer);
  const AllPairsOutcome outcome = runAllPairs(model, *results, progress, options);

  JobOutcome report;
  report.resumed = continued.has_value();
  report.starts = starts;
  report.startsWritten = outcome.nextStart - options.firstStart;
  if (outcome.stopped) {
    results->keepPartial();
    report.stopped = true;
    return report;
  }
  out << "Saving results. Do not close this window." << std::endl;
  results->commit();
  forgetRunIdentity(settings.outputPath);
  out << "\nResults written to " << settings.outputPath << "\n";
  return report;
}

}  // namespace quorvane
