// One shard's rows of a shared matrix: joining the file, keeping what its
// record vouches for and its rows prove, writing the rest, and moving the
// matrix into place when it is complete.
#include "run/shared_matrix_output.hpp"

#include <chrono>
#include <optional>
#include <vector>

#include "results/atomic_file.hpp"
#include "results/results_file.hpp"
#include "results/shared_matrix.hpp"
#include "results/unreached_sources.hpp"
#include "run/resume.hpp"
#include "run/shard_manifest.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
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

// Refuses a partial that a run of its own left beside the output (one not
// split into shards, or a text shard given this name): its rows are another
// job's, and joining would lose them.
void requireNoOwnFilePartial(const SharedMatrixRequest& request) {
  const std::string partial = partialPathFor(request.outputPath);
  if (lookUpFile(partial, false).kind == FileEntry::Kind::kMissing) return;
  if (SharedMatrix::recordOf(partial).status != SharedMatrix::Found::Status::kNone) return;
  const SavedState saved = loadRunState(request.outputPath);
  if (saved.status != SavedState::Status::kFound) return;
  throw OutputError("cannot write results file " + quotedName(request.outputPath) + ": " + quotedName(partial) +
                    " holds the rows of another run (" + request.identity.firstDifference(saved.identity) +
                    "); run that command again with --resume to finish it, or remove " + quotedName(partial) + " and " +
                    quotedName(resumeStatePathFor(request.outputPath)) + " to start afresh");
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

// The shard (of `count`) whose slice of `rows` holds `row`.
std::size_t shardOfRow(std::size_t row, std::size_t rows, std::size_t count) {
  std::size_t low = 1;
  std::size_t high = count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (Shard{middle, count}.endSource(rows) > row) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// "NAME.manifest" beside a matrix that its shards completed: which job's
// matrix it is, and which file (a later run that replaces the matrix makes
// another), so that a shard run again finds its rows in place rather than
// starting a new partial beside them.
std::string inPlaceRecordText(const RunIdentity& shared, const FileEntry& matrix) {
  return "quorvane shared matrix in place\nfile " + std::to_string(matrix.device) + " " + std::to_string(matrix.inode) +
         " " + std::to_string(matrix.size) + " " + std::to_string(matrix.modifiedNanoseconds) + "\n" + shared.text();
}

void recordInPlace(const std::string& outputPath, const RunIdentity& shared) {
  writeFileAtomically(manifestPathFor(outputPath), inPlaceRecordText(shared, lookUpFile(outputPath, false)),
                      "matrix record");
}

// Whether the matrix at `outputPath` is the whole one of the job `shared`
// names, as its shards left it, with no partial beside it.
bool matrixInPlace(const std::string& outputPath, const RunIdentity& shared) {
  if (lookUpFile(partialPathFor(outputPath), false).kind != FileEntry::Kind::kMissing) return false;
  const FileEntry matrix = lookUpFile(outputPath, false);
  if (matrix.kind != FileEntry::Kind::kRegular) return false;
  const std::string expected = inPlaceRecordText(shared, matrix);
  const std::string record = manifestPathFor(outputPath);
  if (lookUpFile(record, false).kind != FileEntry::Kind::kRegular) return false;
  return readFileHead(record, expected.size() + 1) == expected;
}

// A shard run again once its job's matrix is in place: its rows are there.
class MatrixInPlace : public JobOutput {
 public:
  explicit MatrixInPlace(const SharedMatrixRequest& request)
      : request_(request),
        rows_(request.shard.endSource(request.whole.plan().sources.size()) -
              request.shard.firstSource(request.whole.plan().sources.size())) {}

  void writeBlock(std::string_view) override {}
  void keep() noexcept override {}
  std::size_t blocks() const override { return rows_; }
  bool resumed() const override { return false; }
  std::size_t unreachedKept() const override { return 0; }  // nothing computed, nothing noted
  bool alreadyInPlace() const override { return true; }
  void finish(std::ostream& out) override {
    out << "Shard " << request_.shard.text() << " is in " << escapedText(request_.outputPath)
        << " already, which its job's shards completed; nothing was computed or written\n";
  }

 private:
  const SharedMatrixRequest request_;
  std::size_t rows_;
};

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
        lastRecord_(std::chrono::steady_clock::now()) {
    requireSameJob(matrix_, identity, request.outputPath);
  }

  // Keeps the rows recorded complete whose bytes match their checksums (when
  // resuming), forgets the rest.
  void keepCompleteRows(std::ostream& notes) {
    if (request_.resume) {
      blocks_ = matrix_.verifiedRowsFrom(firstRow_, rows_, [&](std::size_t row, std::string_view bytes) {
        if (blockReachesNoTarget(request_.whole, row, bytes)) ++unreachedKept_;
      });
      resumed_ = blocks_ > 0;
      if (blocks_ < rows_ && matrix_.rowComplete(firstRow_ + blocks_)) {
        notes << "Row " << firstRow_ + blocks_ << " of " << escapedText(matrix_.partialPath())
              << " does not match its record; shard " << request_.shard.text()
              << " computes it and the rows after it again.\n";
      } else if (blocks_ == 0 && rows_ > 0) {
        notes << "No rows of shard " << request_.shard.text() << " to keep in " << escapedText(matrix_.partialPath())
              << "; starting them afresh.\n";
      }
    }
    matrix_.forgetRows(firstRow_ + blocks_, firstRow_ + rows_);
  }

  void writeBlock(std::string_view rows) override {
    matrix_.writeRow(firstRow_ + blocks_, rows);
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
  std::size_t unreachedKept() const override { return unreachedKept_; }

  void finish(std::ostream& out) override {
    const std::string& path = request_.outputPath;
    const SharedMatrix::FinishOutcome finish = matrix_.finish([&] { writeAxesFile(path, request_.whole); });
    const std::size_t sources = request_.whole.plan().sources.size();
    switch (finish.finish) {
      case SharedMatrix::Finish::kDamaged:
        throw damaged(finish.damagedRows);
      case SharedMatrix::Finish::kIncomplete:
      case SharedMatrix::Finish::kInUse:
        out << "\nShard " << request_.shard.text() << " written into " << escapedText(matrix_.partialPath()) << "; "
            << finish.rowsComplete << " of " << sources << " rows are complete, and it becomes " << escapedText(path)
            << " when every shard has finished"
            << (finish.finish == SharedMatrix::Finish::kInUse ? " (another shard has it open and moves it then)" : "")
            << "\n";
        return;
      case SharedMatrix::Finish::kMoved:
        recordInPlace(path, sharedIdentity(request_.identity, request_.shard));
        break;
      case SharedMatrix::Finish::kMovedByAnother:
        break;
    }
    out << "\nResults written to " << escapedText(path) << "\n";
  }

 private:
  // The refusal to move a matrix some of whose rows failed their checks: which
  // rows, and which shards compute them again.
  OutputError damaged(const std::vector<std::size_t>& rows) const {
    const std::size_t sources = request_.whole.plan().sources.size();
    const std::size_t count = request_.shard.count;
    std::vector<std::size_t> shards;
    for (const std::size_t row : rows) {
      const std::size_t k = shardOfRow(row, sources, count);
      if (shards.empty() || shards.back() != k) shards.push_back(k);
    }
    std::string which;
    for (std::size_t i = 0; i < shards.size() && i < 8; ++i) {
      which += (i == 0 ? "" : ", ") + std::to_string(shards[i]) + "/" + std::to_string(count);
    }
    if (shards.size() > 8) which += " and " + std::to_string(shards.size() - 8) + " more";
    const std::string failed = rows.size() == 1 ? "row " + std::to_string(rows.front()) + " of " +
                                                      quotedName(matrix_.partialPath()) + " failed its check and is"
                                                : std::to_string(rows.size()) + " rows of " +
                                                      quotedName(matrix_.partialPath()) + " (the first row " +
                                                      std::to_string(rows.front()) + ") failed their checks and are";
    return OutputError("cannot move results file " + quotedName(request_.outputPath) + " into place: " + failed +
                       " marked to be computed again; run " + (shards.size() == 1 ? "shard " : "shards ") + which +
                       " again with --resume to complete it");
  }

  const SharedMatrixRequest request_;
  SharedMatrix matrix_;
  std::size_t firstRow_;  // the shard's first row of the matrix
  std::size_t rows_;      // how many rows the shard writes
  std::size_t blocks_ = 0;
  std::size_t unreachedKept_ = 0;
  bool resumed_ = false;
  std::chrono::steady_clock::time_point lastRecord_;
};

}  // namespace

std::string sharedPartLockPath(const std::string& outputPath, const Shard& shard) {
  return outputPath + ".part-" + std::to_string(shard.index) + "-of-" + std::to_string(shard.count) + ".lock";
}

std::unique_ptr<JobOutput> openSharedMatrix(const SharedMatrixRequest& request, std::ostream& notes) {
  if (matrixInPlace(request.outputPath, sharedIdentity(request.identity, request.shard))) {
    return std::make_unique<MatrixInPlace>(request);
  }
  requireNoOwnFilePartial(request);
  auto output = std::make_unique<SharedMatrixOutput>(request, sharedIdentity(request.identity, request.shard));
  output->keepCompleteRows(notes);
  return output;
}

}  // namespace quorvane
