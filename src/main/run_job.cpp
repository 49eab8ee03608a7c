// The all-pairs driver: a job's blocks through the threads, with progress,
// and what a failure part way keeps.
#include "main/run_job.hpp"

#include <new>
#include <string>

#include "main/all_pairs.hpp"
#include "results/unreached_sources.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Runs the job's blocks into `output`, keeping finished blocks whatever
// happens; an OutputError says how many are kept and how to continue.
AllPairsOutcome runKeepingBlocks(const Job& job, JobOutput& output, ProgressTracker& progress,
                                 const AllPairsOptions& options) {
  try {
    return runAllPairs(job.model(), job.answer(), output, progress, options);
  } catch (const OutputError& e) {
    output.keep();
    throw OutputError(std::string(e.what()) + "; " + std::to_string(output.blocks()) + " of " +
                      std::to_string(job.answer().plan().sources.size()) +
                      " source blocks are kept, and the same command with --resume " +
                      "continues from there once the cause (such as a full disk) is mended");
  } catch (...) {
    output.keep();  // finished blocks are never thrown away
    throw;
  }
}

// The note on a finished run's sources that reach no target, if any do.
void noteUnreached(const JobSettings& settings, const JobOutcome& report, std::ostream& notes) {
  const std::string things = settings.shard.whole() ? "sources" : "sources of shard " + settings.shard.text();
  notes << unreachedNote(report.sourcesUnreached, report.sources, things, settings.maxCost);
}

JobOutcome runOpenedJob(const Job& job, JobOutput& output, std::ostream& out, const ProgressDisplay& display) {
  const JobSettings& settings = job.settings();
  const std::size_t sources = job.answer().plan().sources.size();
  JobOutcome report;
  report.sources = sources;
  if (output.alreadyInPlace()) {
    output.finish(out);
    report.sourcesKept = report.sourcesWritten = sources;
    return report;
  }
  ProgressPrinter printer(out, display.style);
  ProgressTracker progress(static_cast<std::uint64_t>(sources) * job.answer().plan().targets.size(), printer,
                           display.rate);
  const AllPairsOptions options{settings.threads, output.blocks(), settings.stop, settings.batching,
                                job.sweepsFromTargets()};
  const AllPairsOutcome outcome = [&] {
    try {
      return runKeepingBlocks(job, output, progress, options);
    } catch (...) {
      printer.clear();  // the error's line starts where the progress line did
      throw;
    }
  }();

  report.resumed = output.resumed();
  report.sourcesKept = options.blocksKept;
  report.sourcesWritten = outcome.nextSource;
  report.sourcesUnreached = output.unreachedKept() + outcome.unreached;
  if (outcome.stopped) {
    if (display.clearWhenStopped) printer.clear();
    output.keep();
    report.stopped = true;
    return report;
  }
  out << "Saving results. Do not close this window." << std::endl;
  output.finish(out);
  return report;
}

}  // namespace

JobOutcome runJob(const JobSettings& settings, std::ostream& out, std::ostream& notes, const ProgressDisplay& display) {
  Job job(settings);
  try {
    const JobOutcome outcome = runOpenedJob(job, job.open(notes), out, display);
    if (!outcome.stopped) noteUnreached(settings, outcome, notes);
    return outcome;
  } catch (const std::bad_alloc&) {
    throw job.outOfMemory();
  }
}

}  // namespace quorvane
