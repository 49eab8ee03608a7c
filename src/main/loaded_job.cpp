// Running a loaded job's blocks with progress, and the matrix's axes file.
#include "main/loaded_job.hpp"

#include "main/progress.hpp"
#include "results/results_file.hpp"

namespace quorvane {

// Turns one pass of runKeepingBlocks into a JobOutcome, and saves the axes text as a file of its
// own. Progress counts pairs, the outcome counts blocks, one per start. A stopped pass has already
// called keep(), so the caller can return without committing.
JobOutcome runSlice(const JobSettings& settings, const LoadedJob& job, KeptBlocks& out, const AllPairsOptions& options,
                    std::ostream& progressOut) {
  const std::size_t starts = job.answer.plan().sources.size();
  ProgressPrinter printer(progressOut, settings.progressStyle);
  // Widened before multiplying: 100000 starts by 100000 targets is 10^10 pairs, too many for 32
  // bits.
  ProgressTracker progress(static_cast<std::uint64_t>(starts) * job.answer.plan().targets.size(), printer,
                           settings.progressRate);
  const AllPairsOutcome outcome = runKeepingBlocks(job.model, job.answer, out, progress, options);

  JobOutcome report;
  report.startsKept = options.startsAlreadyWritten;
  report.starts = starts;
  report.startsWritten = outcome.nextStart - options.firstStart;
  if (outcome.stopped) {
    out.keep();
    report.stopped = true;
  }
  return report;
}

void writeAxes(const std::string& outputPath, const AnswerText& answer) {
  ResultsFile axes(axesPathFor(outputPath), answer.axesText());
  axes.commit();
}

}  // namespace quorvane
