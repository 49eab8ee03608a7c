// SharedMatrix: one matrix file that several runs write at once, each its own
// rows at their place (the shards of one job, on one machine or on many
// sharing a file system), so that no merge and no second copy is needed.
//
// NAME.partial holds the matrix file's header, every row at its offset, and
// after the last row a record of the job and of which rows are complete: a
// slot per row, then the record's head. Every run opens the same partial,
// which the first to come creates at its full size; a row is recorded
// complete only once its bytes are on the disk, with their checksum, and
// each slot and the head carry a check of their own, so that a damaged
// record never passes for complete rows. Every writer holds the partial's
// lock shared while it writes. Whichever run finds every row complete takes
// that lock alone, checks every row it did not write against its checksum,
// cuts the record off and renames the file to NAME: the matrix appears under
// its name only when whole and verified, byte for byte the file one run alone
// would have written, and no run writes into it after that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_system.hpp"

namespace quorvane {

class SharedMatrix {
 public:
  struct Layout {
    std::string header;  // the bytes before the first row
    std::uint64_t rowBytes = 0;
    std::uint64_t rows = 0;
    // Names the job in one line or more; every run that writes the file
    // gives the same text, which the record keeps.
    std::string identity;
  };

  // Opens the partial of `path`, creating it with every row incomplete when
  // there is none, and takes its lock shared (waiting while a run moves it
  // into place). `label` names the file in messages. Throws OutputError when
  // it cannot be created or opened, when another run moved it into place
  // meanwhile, or when the partial is not such a file of this layout or its
  // record's head is damaged (then it is left as it is).
  SharedMatrix(std::string path, Layout layout, std::string label);

  // The job's text as the record holds it: the caller refuses to join a
  // different job's file.
  const std::string& recordedIdentity() const { return recordedIdentity_; }
  const std::string& partialPath() const { return partialPath_; }

  // Whether the record said so, with an intact slot, when the file was opened.
  bool rowComplete(std::size_t row) const { return complete_[row] != 0; }
  // How many of the rows from `first` on (at most `count`) are recorded
  // complete and read back matching their checksums, stopping at the first
  // that does not; each such row's bytes are handed to `kept` (when given)
  // with its number. Throws OutputError when the file cannot be read.
  std::size_t verifiedRowsFrom(std::size_t first, std::size_t count,
                               const std::function<void(std::size_t, std::string_view)>& kept = {});
  // Marks rows [first, end) incomplete, so that they are written afresh.
  // Throws OutputError.
  void forgetRows(std::size_t first, std::size_t end);

  // Writes one row's bytes at its place and notes it complete; the record
  // says so after the next recordCompleted(). Throws OutputError.
  void writeRow(std::size_t row, std::string_view bytes);
  // Syncs the rows written so far, then records the noted ones complete and
  // syncs the record. Throws OutputError.
  void recordCompleted();

  enum class Finish {
    kMoved,           // this run found every row complete and moved the file into place
    kMovedByAnother,  // another run did
    kIncomplete,      // rows of other runs are still missing
    kInUse,           // another run has the file open; whichever finishes last moves it
    kDamaged,         // rows failed their check and are marked incomplete: damagedRows
  };
  struct FinishOutcome {
    Finish finish = Finish::kIncomplete;
    std::uint64_t rowsComplete = 0;
    std::vector<std::size_t> damagedRows;
  };
  // Records the written rows, gives up the shared lock and, if it can take
  // the lock alone at once: if every row is complete, checks each row it did
  // not write or verify against its checksum, checks that the target may be
  // replaced, calls `beforeMove` (for companions that must be in place
  // first), cuts the record off and renames the file over NAME. A row that
  // fails its check, or whose slot is damaged, is marked incomplete instead.
  // Throws OutputError; the record is then as it was, every complete row kept.
  FinishOutcome finish(const std::function<void()>& beforeMove);

  // What a partial found at `partialPath` says of itself, read without
  // knowing its layout, for a writer that must not take another job's file.
  struct Found {
    enum class Status { kNone, kDamaged, kFound };
    Status status = Status::kNone;  // kNone: not a shared matrix (or missing)
    std::string identity;
    std::uint64_t rows = 0;
    std::uint64_t rowsComplete = 0;
  };
  static Found recordOf(const std::string& partialPath);

 private:
  std::uint64_t dataBytes() const { return layout_.header.size() + layout_.rowBytes * layout_.rows; }
  std::uint64_t slotOffset(std::size_t row) const;
  void create();
  void join();
  void openExisting();
  // Reads the head and every slot; returns the rows whose slots are damaged
  // (counted incomplete). Throws OutputError when the head is not intact.
  std::vector<std::size_t> readRecord(std::uint64_t fileBytes);
  void markIncomplete(const std::vector<std::size_t>& rows);
  std::vector<std::size_t> rowsFailingChecksum();
  void moveIntoPlace(const std::function<void()>& beforeMove, std::uint64_t fileBytes);
  [[noreturn]] void fail(const std::string& what, int error) const;
  [[noreturn]] void notOurs(const std::string& reason) const;

  std::string path_;
  std::string partialPath_;
  Layout layout_;
  std::string label_;
  std::uint64_t seed_;  // of the rows' checksums and the slots' checks
  std::string recordedIdentity_;
  FileHandle file_;
  std::vector<char> complete_;
  std::vector<std::uint64_t> checksums_;
  std::vector<char> trusted_;  // written or verified by this run
  std::vector<std::pair<std::size_t, std::uint64_t>> marked_;
};

}  // namespace quorvane
