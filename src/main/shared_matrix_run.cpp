// One shard's rows of a shared matrix: joining the file, keeping what its
// record vouches for, writing the rest, and moving the matrix into place
// when it is complete.
#include "main/shared_matrix_run.hpp"

#include <chrono>
#include <optional>

#include "grid/shown_text.hpp"
#include "results/content_hash.hpp"
#include "results/output_error.hpp"
#include "results/shared_matrix.hpp"

namespace quorvane {
namespace {

// How often the rows written are synced and recorded complete: a stop loses
// at most this much work, and the syncs cost next to nothing.
constexpr auto kRecordEvery = std::chrono::seconds(5);

// This shard's rows, written at their place in the shared matrix.
class SharedMatrixRows : public KeptBlocks {
 public:
  SharedMatrixRows(SharedMatrix& matrix, std::size_t firstRow, std::size_t kept, std::uint64_t seed)
      : matrix_(matrix),
        firstRow_(firstRow),
        blocks_(kept),
        seed_(seed),
        lastRecord_(std::chrono::steady_clock::now()) {}

  void writeBlock(std::string_view rows) override {
    const std::size_t row = firstRow_ + blocks_;
    matrix_.writeRow(row, rows);
    matrix_.markComplete(row, ContentHash::of(rows, seed_));
    ++blocks_;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRecord_ >= kRecordEvery) {
      matrix_.recordCompleted();
      lastRecord_ = now;
    }
  }

  void keep() noexcept override {
    try {
      matrix_.recordCompleted();
    } catch (const OutputError&) {
      // Rows not recorded are only computed again.
    }
  }

  std::size_t blocks() const override { return blocks_; }

 private:
  SharedMatrix& matrix_;
  std::size_t firstRow_;
  std::size_t blocks_;
  std::uint64_t seed_;
  std::chrono::steady_clock::time_point lastRecord_;
};

// The identity that every shard of the job shares: a shard's own, with
// "*/N" for the shard.
RunIdentity sharedIdentity(RunIdentity identity, const Shard& shard) {
  identity.shard = "*/" + std::to_string(shard.count);
  return identity;
}

// Refuses to write into a shared matrix that another job started.
void requireSameJob(const SharedMatrix& matrix, const RunIdentity& identity, const std::string& outputPath) {
  const std::optional<RunIdentity> recorded = RunIdentity::parse(matrix.recordedIdentity());
  const std::string difference =
      recorded ? identity.firstDifference(*recorded) : std::string("its record names no job this tool knows");
  if (difference.empty()) return;
  throw OutputError("cannot write results file " + quotedName(outputPath) + ": " + quotedName(matrix.partialPath()) +
                    " is the shared matrix of another run (" + difference + "); remove it to start afresh");
}

// How many of the shard's rows, from its first on, the record says are complete.
std::size_t completeRowsFrom(const SharedMatrix& matrix, std::size_t first, std::size_t count) {
  std::size_t kept = 0;
  while (kept < count && matrix.rowComplete(first + kept)) ++kept;
  return kept;
}

}  // namespace

bool writesSharedMatrix(const JobSettings& settings) {
  return !settings.shard.whole() && settings.format == AnswerFormat::kNpy;
}

std::string sharedPartName(const JobSettings& settings) {
  return settings.outputPath + ".part-" + std::to_string(settings.shard.index) + "-of-" +
         std::to_string(settings.shard.count);
}

JobOutcome runIntoSharedMatrix(const JobSettings& settings, const LoadedJob& job, const AnswerText& whole,
                               std::ostream& out, std::ostream& notes) {
  const std::size_t first = settings.shard.firstStart(whole.plan().sources.size());
  const std::size_t starts = job.answer.plan().sources.size();
  const RunIdentity identity = sharedIdentity(job.identity, settings.shard);
  SharedMatrix matrix(settings.outputPath,
                      {whole.header(), whole.fixedBlockBytes(), whole.plan().sources.size(), identity.text()},
                      "results file");
  requireSameJob(matrix, identity, settings.outputPath);

  AllPairsOptions options = job.options;
  if (settings.resume) {
    options.startsAlreadyWritten = completeRowsFrom(matrix, first, starts);
    if (options.startsAlreadyWritten == 0 && starts > 0) {
      notes << "No rows of shard " << settings.shard.text() << " to keep in " << escapedText(matrix.partialPath())
            << "; starting them afresh.\n";
    }
  }
  matrix.forgetRows(first + options.startsAlreadyWritten, first + starts);
  SharedMatrixRows rows(matrix, first, options.startsAlreadyWritten, ContentHash::of(identity.text()));
  JobOutcome report = runSlice(settings, job, rows, options, out);
  report.resumed = options.startsAlreadyWritten > 0;
  if (report.stopped) return report;

  out << "Saving results. Do not close this window." << std::endl;
  const SharedMatrix::FinishOutcome finish = matrix.finish([&] { writeAxes(settings.outputPath, whole); });
  if (finish.finish == SharedMatrix::Finish::kIncomplete) {
    out << "\nShard " << settings.shard.text() << " written into " << escapedText(matrix.partialPath()) << "; "
        << finish.rowsComplete << " of " << whole.plan().sources.size() << " rows are complete, and it becomes "
        << escapedText(settings.outputPath) << " when every shard has finished\n";
    return report;
  }
  out << "\nResults written to " << escapedText(settings.outputPath) << "\n";
  return report;
}

}  // namespace quorvane
