// Running one job from points file to results file, resumably.
#include "main/job.hpp"

#include <optional>
#include <sstream>

#include "grid/dense_grid.hpp"
#include "grid/input_error.hpp"
#include "grid/points_file.hpp"
#include "main/all_pairs.hpp"
#include "main/resume.hpp"
#include "results/results_file.hpp"

namespace quorvane {
namespace {

// Why a saved run cannot be continued under the present identity, naming
// the first thing that differs.
std::string mismatchReason(const std::string& saved, const std::string& now) {
  std::istringstream savedLines(saved);
  std::istringstream nowLines(now);
  std::string a;
  std::string b;
  while (std::getline(nowLines, b)) {
    if (!std::getline(savedLines, a)) return "its saved state is incomplete";
    if (a == b) continue;
    const std::string key = b.substr(0, b.find(' '));
    if (key == "points-hash" || key == "open-points") return "the points file has changed since it was interrupted";
    return "it was started with " + a + ", this run has " + b;
  }
  return "its saved state is not one this version can read";
}

}  // namespace

JobOutcome runJob(const JobSettings& settings, std::ostream& out, std::ostream& notes) {
  const PointsFile points = readPointsFile(settings.pointsPath);
  const DenseGrid grid(points);
  const CostModel model(points, grid, settings.engine);
  const std::size_t n = grid.openPoints().size();

  AllPairsOptions options;
  options.threads = settings.threads;
  options.precision = settings.precision;
  options.stop = settings.stop;
  options.firstStart = settings.shard.firstStart(n);
  options.endStart = settings.shard.endStart(n);
  const std::size_t starts = options.endStart - options.firstStart;

  RunIdentity identity;
  identity.pointsHash = points.contentHash;
  identity.engine = engineName(settings.engine);
  identity.precisionDigits = settings.precision.digits;
  identity.shard = settings.shard.text();
  identity.openPoints = n;

  std::optional<PartialExtent> continued;
  if (settings.resume) {
    const std::optional<std::string> saved = loadRunIdentity(settings.outputPath);
    if (saved && *saved != identity.text()) {
      throw InputError("cannot resume the run for \"" + settings.outputPath + "\": " +
                       mismatchReason(*saved, identity.text()) + "; run without --resume to start afresh");
    }
    if (saved) continued = measurePartial(settings.outputPath, n, starts);
    if (!continued) notes << "No interrupted run to resume for " << settings.outputPath << "; starting afresh.\n";
  }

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
