// A job's answer in a file of its own: finding what an interrupted run left,
// writing the rest with its records, and committing the file.
#include "run/own_file_output.hpp"

#include <optional>
#include <vector>

#include "results/answer_blocks.hpp"
#include "results/atomic_file.hpp"
#include "results/results_file.hpp"
#include "results/shared_matrix.hpp"
#include "run/recorded_results.hpp"
#include "run/resume.hpp"
#include "run/shard_manifest.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// How to go on from a partial that this run may not take: finish the run
// that left it, or remove it and its state to start afresh.
std::string finishOrRemove(const std::string& outputPath) {
  return "run it again as it was started, with --resume, to finish it, or remove " +
         quotedName(partialPathFor(outputPath)) + " and " + quotedName(resumeStatePathFor(outputPath)) +
         " to start afresh";
}

// Refuses to take over a partial file that another job left beside the
// output: the shared matrix of a job split into shards, or (unless resuming,
// which refuses it in its own words) the partial of a run that differs from
// this one. Nothing is touched then.
void requireNoOtherJobsPartial(const OwnFileRequest& request, const SavedState& saved) {
  const std::string partial = partialPathFor(request.outputPath);
  if (lookUpFile(partial, false).kind == FileEntry::Kind::kMissing) return;
  const std::string refused =
      "cannot write results file " + quotedName(request.outputPath) + ": " + quotedName(partial);
  const SharedMatrix::Found shared = SharedMatrix::recordOf(partial);
  if (shared.status == SharedMatrix::Found::Status::kDamaged) {
    throw OutputError(refused +
                      " is the shared matrix of a job split into shards, and its record is damaged; "
                      "remove it to start afresh");
  }
  if (shared.status == SharedMatrix::Found::Status::kFound) {
    const std::optional<RunIdentity> job = RunIdentity::parse(shared.identity);
    const std::string split = job && job->shard.starts_with("*/") ? job->shard.substr(2) + " shards" : "shards";
    throw OutputError(refused + " is the shared matrix of a job split into " + split + ", with " +
                      std::to_string(shared.rowsComplete) + " of " + std::to_string(shared.rows) +
                      " rows complete; run its shards with --resume to finish it, or remove it to start afresh");
  }
  if (request.resume || saved.status != SavedState::Status::kFound) return;
  const std::string difference = request.identity.firstDifference(saved.identity);
  if (difference.empty()) return;
  throw OutputError(refused + " holds the rows of another run (" + difference + "); " +
                    finishOrRemove(request.outputPath));
}

// What an interrupted run left that a resume keeps: its state, cut to the
// blocks the partial file proves, and how many of those reach no target.
struct ContinuedRun {
  SavedState saved;
  std::size_t unreached = 0;
};

// What an interrupted run with this identity left that can be kept; nullopt
// (with a note) when there is none to continue. Throws InputError when the
// saved run cannot be continued as this one.
std::optional<ContinuedRun> findResumablePart(const OwnFileRequest& request, SavedState saved, std::ostream& notes) {
  const auto refuse = [&](const std::string& reason, const std::string& next) {
    return InputError("cannot resume the run for " + quotedName(request.outputPath) + ": " + reason + "; " + next);
  };
  if (saved.status == SavedState::Status::kDamaged) {
    throw refuse("its saved state is damaged", "run without --resume to start afresh");
  }
  if (saved.status == SavedState::Status::kFound) {
    const std::string difference = request.identity.firstDifference(saved.identity);
    if (!difference.empty()) throw refuse(difference, finishOrRemove(request.outputPath));
    const std::size_t sources = request.answer.plan().sources.size();
    const std::optional<PartialExtent> extent = verifyPartial(request.outputPath, saved, request.answer, sources);
    if (extent) {
      saved.blocks.resize(extent->blocks);  // only what the partial file proves
      return ContinuedRun{std::move(saved), extent->unreached};
    }
  }
  notes << "No interrupted run to resume for " << escapedText(request.outputPath) << "; starting afresh.\n";
  return std::nullopt;
}

std::uint64_t bytesOf(const std::string& header, const std::vector<BlockRecord>& blocks) {
  std::uint64_t bytes = header.size();
  for (const BlockRecord& block : blocks) bytes += block.length;
  return bytes;
}

class OwnFileOutput : public JobOutput {
 public:
  OwnFileOutput(const OwnFileRequest& request, const std::optional<ContinuedRun>& continued)
      : path_(request.outputPath),
        identity_(request.identity),
        answer_(request.answer),
        shard_(request.shard),
        resumed_(continued.has_value()),
        unreachedKept_(continued ? continued->unreached : 0),
        results_(continued ? ResultsFile(path_, bytesOf(answer_.header(), continued->saved.blocks))
                           : ResultsFile(path_, answer_.header())),
        journal_(path_, identity_, continued ? continued->saved.blocks : std::vector<BlockRecord>{}),
        recorded_(results_, journal_, continued ? continued->saved.blocks.size() : 0) {}

  void writeBlock(std::string_view rows) override { recorded_.writeBlock(rows); }
  void keep() noexcept override { recorded_.keep(); }
  std::size_t blocks() const override { return recorded_.blocks(); }
  bool resumed() const override { return resumed_; }
  std::size_t unreachedKept() const override { return unreachedKept_; }

  // Every step that can fail comes before the rename, the target checked
  // first; after a failure the partial file and its state stay, vouching for
  // every block, for --resume to put in place.
  void finish(std::ostream& out) override {
    bool recorded = false;
    try {
      recorded_.complete();
      recorded = true;
      requireReplaceable(path_, "results file");
      // The results and the files beside them as one set: a failure or a
      // signal never leaves the axes or manifest of this run beside the
      // results of another.
      OutputSet set;
      if (answer_.plan().format == AnswerFormat::kNpy) {
        set.add(axesPathFor(path_), "axes file").write(answer_.axesText());
      }
      if (shard_)
        set.add(manifestPathFor(path_), "shard manifest").write(shardManifestText(identity_, partialPathFor(path_)));
      results_.joinSet(set);
      set.commit();
    } catch (const OutputError& e) {
      recorded_.keep();
      const std::string kept =
          recorded ? "the finished results stay in " + quotedName(partialPathFor(path_)) +
                         ", and the same command with --resume puts them in place without computing them again"
                   : std::to_string(recorded_.blocks()) + " of " + std::to_string(answer_.plan().sources.size()) +
                         " source blocks are kept, and the same command with --resume continues from there";
      throw OutputError(std::string(e.what()) + "; " + kept + " once the cause is mended");
    }
    journal_.forget();
    out << "\nResults written to " << escapedText(path_) << "\n";
  }

 private:
  std::string path_;
  RunIdentity identity_;
  const AnswerText& answer_;
  bool shard_;
  bool resumed_;
  std::size_t unreachedKept_;
  ResultsFile results_;
  RunJournal journal_;
  RecordedResults recorded_;
};

}  // namespace

std::unique_ptr<JobOutput> openOwnFile(const OwnFileRequest& request, std::ostream& notes) {
  SavedState saved = loadRunState(request.outputPath);
  requireNoOtherJobsPartial(request, saved);
  std::optional<ContinuedRun> continued;
  if (request.resume) continued = findResumablePart(request, std::move(saved), notes);
  return std::make_unique<OwnFileOutput>(request, continued);
}

}  // namespace quorvane
