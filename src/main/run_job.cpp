// The program's side of an all-pairs job: its progress line as the run's
// observer, and its notes.
#include "main/run_job.hpp"

#include <optional>
#include <string>

#include "results/unreached_sources.hpp"

namespace quorvane {
namespace {

// The progress line of the run, and the line before its answer is put in place.
class ProgressLine : public MatrixObserver {
 public:
  ProgressLine(std::ostream& out, const ProgressDisplay& display)
      : out_(out), display_(display), printer_(out, display.style) {}

  void started(std::uint64_t totalPairs) override { tracker_.emplace(totalPairs, printer_, display_.rate); }
  void reportBefore(std::uint64_t pairsDone) override { tracker_->reportBefore(pairsDone); }
  void resumeAt(std::uint64_t pairsDone) override { tracker_->resumeAt(pairsDone); }
  // The error's line starts where the progress line did.
  void failed() override { printer_.clear(); }
  void stopped() override {
    if (display_.clearWhenStopped) printer_.clear();
  }
  void saving() override { out_ << "Saving results. Do not close this window." << std::endl; }

 private:
  std::ostream& out_;
  const ProgressDisplay display_;
  ProgressPrinter printer_;
  std::optional<ProgressTracker> tracker_;
};

// The note on a finished run's sources that reach no target, if any do.
void noteUnreached(const JobSettings& settings, const JobOutcome& report, std::ostream& notes) {
  const std::string things = settings.shard.whole() ? "sources" : "sources of shard " + settings.shard.text();
  notes << unreachedNote(report.sourcesUnreached, report.sources, things, settings.maxCost);
}

}  // namespace

JobOutcome runJob(const JobSettings& settings, std::ostream& out, std::ostream& notes, const ProgressDisplay& display) {
  Job job(settings);
  ProgressLine line(out, display);
  const JobOutcome outcome = runMatrixJob(job, out, notes, line);
  if (!outcome.stopped) noteUnreached(settings, outcome, notes);
  return outcome;
}

}  // namespace quorvane
