// One shard's rows of a shared matrix: joining the file, keeping what its
// record vouches for, writing the rest, and moving the matrix into place
// when it is complete.
#include "run/shared_matrix_output.hpp"

#include <chrono>
#include <optional>

#include "results/content_hash.hpp"
#include "results/shared_matrix.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// How often the rows written are synced and recorded complete: a stop loses
// at most this much work, and the syncs cost next to nothing.
constexpr auto kRecordEvery = std::chrono::seconds(5);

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

// This shard's rows, written at their place in the shared matrix.
class SharedMatrixOutput : public JobOutput {
 public:
  SharedMatrixOutput(const SharedMatrixRequest& request, const RunIdentity& identity)
      : request_(request),
        matrix_(request.outputPath,
                {request.whole.header(), request.whole.fixedBlockBytes(), request.whole.plan().sources.size(),
                 identity.text()},
                "results file"),
        firstRow_(request.shard.firstSource(request.whole.plan().sources.size())),
        rows_(request.shard.endSource(request.whole.plan().sources.size()) - firstRow_),
        seed_(ContentHash::of(identity.text())),
        lastRecord_(std::chrono::steady_clock::now()) {
    requireSameJob(matrix_, identity, request.outputPath);
  }

  // Keeps the rows recorded complete (when resuming), forgets the rest.
  void keepCompleteRows(std::ostream& notes) {
    if (request_.resume) {
      blocks_ = completeRowsFrom(matrix_, firstRow_, rows_);
      resumed_ = blocks_ > 0;
      if (blocks_ == 0 && rows_ > 0) {
        notes << "No rows of shard " << request_.shard.text() << " to keep in " << escapedText(matrix_.partialPath())
              << "; starting them afresh.\n";
      }
    }
    matrix_.forgetRows(firstRow_ + blocks_, firstRow_ + rows_);
  }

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
  bool resumed() const override { return resumed_; }

  void finish(std::ostream& out) override {
    const std::string& path = request_.outputPath;
    const SharedMatrix::FinishOutcome finish = matrix_.finish([&] { writeAxesFile(path, request_.whole); });
    if (finish.finish == SharedMatrix::Finish::kIncomplete) {
      out << "\nShard " << request_.shard.text() << " written into " << escapedText(matrix_.partialPath()) << "; "
          << finish.rowsComplete << " of " << request_.whole.plan().sources.size()
          << " rows are complete, and it becomes " << escapedText(path) << " when every shard has finished\n";
      return;
    }
    out << "\nResults written to " << escapedText(path) << "\n";
  }

 private:
  const SharedMatrixRequest request_;
  SharedMatrix matrix_;
  std::size_t firstRow_;  // the shard's first row of the matrix
  std::size_t rows_;      // how many rows the shard writes
  std::size_t blocks_ = 0;
  bool resumed_ = false;
  std::uint64_t seed_;
  std::chrono::steady_clock::time_point lastRecord_;
};

}  // namespace

std::string sharedPartName(const std::string& outputPath, const Shard& shard) {
  return outputPath + ".part-" + std::to_string(shard.index) + "-of-" + std::to_string(shard.count);
}

std::unique_ptr<JobOutput> openSharedMatrix(const SharedMatrixRequest& request, std::ostream& notes) {
  auto output = std::make_unique<SharedMatrixOutput>(request, sharedIdentity(request.identity, request.shard));
  output->keepCompleteRows(notes);
  return output;
}

}  // namespace quorvane
