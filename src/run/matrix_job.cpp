// A job's blocks through the threads, with its observer told, and what a
// failure part way keeps.
#include "run/matrix_job.hpp"

#include <new>
#include <string>

#include "run/all_pairs_run.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Runs the job's blocks into `output`, keeping finished blocks whatever
// happens; an OutputError says how many are kept and how to continue.
AllPairsOutcome runKeepingBlocks(const Job& job, JobOutput& output, PairsObserver& progress,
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

// The batching the run takes, as the plan decided it: a forced way of
// batches stays as asked, since it also says how each batch is computed.
SourceBatching batchingOf(const JobSettings& settings, const MatrixPlan& plan) {
  if (!plan.batched) return SourceBatching::kNone;
  return settings.batching == SourceBatching::kAlwaysBatched ? SourceBatching::kAlwaysBatched
                                                             : SourceBatching::kMeasured;
}

JobOutcome runOpenedJob(const Job& job, JobOutput& output, std::ostream& out, MatrixObserver& observer) {
  const JobSettings& settings = job.settings();
  const MatrixPlan& plan = job.matrixPlan();
  const std::size_t sources = job.answer().plan().sources.size();
  JobOutcome report;
  report.sources = sources;
  report.plan = plan;
  if (output.alreadyInPlace()) {
    output.finish(out);
    report.sourcesKept = report.sourcesWritten = sources;
    return report;
  }
  observer.started(static_cast<std::uint64_t>(sources) * job.answer().plan().targets.size());
  const AllPairsOptions options{plan.workers, output.blocks(), settings.stop, batchingOf(settings, plan),
                                plan.fromTargets};
  const AllPairsOutcome outcome = [&] {
    try {
      return runKeepingBlocks(job, output, observer, options);
    } catch (...) {
      observer.failed();
      throw;
    }
  }();

  report.resumed = output.resumed();
  report.sourcesKept = options.blocksKept;
  report.sourcesWritten = outcome.nextSource;
  report.sourcesUnreached = output.unreachedKept() + outcome.unreached;
  if (outcome.stopped) {
    observer.stopped();
    output.keep();
    report.stopped = true;
    return report;
  }
  observer.saving();
  output.finish(out);
  return report;
}

}  // namespace

JobOutcome runMatrixJob(Job& job, std::ostream& out, std::ostream& notes, MatrixObserver& observer) {
  try {
    return runOpenedJob(job, job.open(notes), out, observer);
  } catch (const std::bad_alloc&) {
    throw job.outOfMemory();
  }
}

}  // namespace quorvane
