// A job's answer in a file of its own: finding what an interrupted run left,
// writing the rest with its records, and committing the file.
#include "run/own_file_output.hpp"

#include <optional>
#include <vector>

#include "results/results_file.hpp"
#include "run/recorded_results.hpp"
#include "run/resume.hpp"
#include "run/shard_manifest.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// What an interrupted run with this identity left that can be kept; nullopt
// (with a note) when there is none to continue. Throws InputError when the
// saved run cannot be continued as this one.
std::optional<SavedState> findResumablePart(const OwnFileRequest& request, std::ostream& notes) {
  SavedState saved = loadRunState(request.outputPath);
  const auto refuse = [&](const std::string& reason) {
    return InputError("cannot resume the run for " + quotedName(request.outputPath) + ": " + reason +
                      "; run without --resume to start afresh");
  };
  if (saved.status == SavedState::Status::kDamaged) throw refuse("its saved state is damaged");
  if (saved.status == SavedState::Status::kFound) {
    const std::string difference = request.identity.firstDifference(saved.identity);
    if (!difference.empty()) throw refuse(difference);
    const std::size_t sources = request.answer.plan().sources.size();
    const std::optional<PartialExtent> extent = verifyPartial(request.outputPath, saved, request.answer, sources);
    if (extent) {
      saved.blocks.resize(extent->blocks);  // only what the partial file proves
      return saved;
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
  OwnFileOutput(const OwnFileRequest& request, const std::optional<SavedState>& continued)
      : path_(request.outputPath),
        identity_(request.identity),
        answer_(request.answer),
        shard_(request.shard),
        resumed_(continued.has_value()),
        results_(continued ? ResultsFile(path_, bytesOf(answer_.header(), continued->blocks))
                           : ResultsFile(path_, answer_.header())),
        journal_(path_, identity_, continued ? continued->blocks : std::vector<BlockRecord>{}),
        recorded_(results_, journal_, continued ? continued->blocks.size() : 0) {}

  void writeBlock(std::string_view rows) override { recorded_.writeBlock(rows); }
  void keep() noexcept override { recorded_.keep(); }
  std::size_t blocks() const override { return recorded_.blocks(); }
  bool resumed() const override { return resumed_; }

  void finish(std::ostream& out) override {
    if (answer_.plan().format == AnswerFormat::kNpy) writeAxesFile(path_, answer_);
    results_.commit();
    journal_.forget();
    if (shard_) writeShardManifest(path_, identity_);
    out << "\nResults written to " << escapedText(path_) << "\n";
  }

 private:
  std::string path_;
  RunIdentity identity_;
  const AnswerText& answer_;
  bool shard_;
  bool resumed_;
  ResultsFile results_;
  RunJournal journal_;
  RecordedResults recorded_;
};

}  // namespace

std::unique_ptr<JobOutput> openOwnFile(const OwnFileRequest& request, std::ostream& notes) {
  std::optional<SavedState> continued;
  if (request.resume) continued = findResumablePart(request, notes);
  return std::make_unique<OwnFileOutput>(request, continued);
}

}  // namespace quorvane
