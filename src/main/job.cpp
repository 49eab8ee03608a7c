// Running one job from points file to results file.
#include "main/job.hpp"

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "main/all_pairs.hpp"
#include "results/results_file.hpp"

namespace quorvane {

JobResult runJob(const JobSettings& settings, std::ostream& out) {
  const PointsFile points = readPointsFile(settings.pointsPath);
  const DenseGrid grid(points);
  const CostModel model(points, grid, settings.engine);

  ResultsFile results(settings.outputPath);
  ProgressPrinter printer(out, settings.progressStyle);
  const std::uint64_t n = grid.openPoints().size();
  ProgressTracker progress(n * n, printer);

  AllPairsOptions options;
  options.threads = settings.threads;
  options.precision = settings.precision;
  options.stop = settings.stop;
  const AllPairsOutcome outcome = runAllPairs(model, results, progress, options);
  if (outcome.stopped) return JobResult::kStopped;

  out << "Saving results. Do not close this window." << std::endl;
  results.commit();
  out << "\nResults written to " << settings.outputPath << "\n";
  return JobResult::kWritten;
}

}  // namespace quorvane
