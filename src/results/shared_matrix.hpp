// SharedMatrix: one matrix file that several runs write at once, each its own
// rows at their place (the shards of one job, on one machine or on many
// sharing a file system), so that no merge and no second copy is needed.
//
// NAME.partial holds the matrix file's header, every row at its offset, and
// after the last row a record of the job and of which rows are complete.
// Every run opens the same partial, which the first to come creates at its
// full size; a row is recorded complete only once its bytes are on the disk,
// so the record alone says what a run may keep. Whichever run finds every
// row complete cuts the record off and renames the file to NAME: the matrix
// appears under its name only when whole, byte for byte the file one run
// alone would have written.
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
  // there is none. `label` names the file in messages. Throws OutputError
  // when it cannot be created or opened, or when the partial is not such a
  // file of this layout (then it is left as it is).
  SharedMatrix(std::string path, Layout layout, std::string label);

  // The job's text as the record holds it: the caller refuses to join a
  // different job's file.
  const std::string& recordedIdentity() const { return recordedIdentity_; }
  const std::string& partialPath() const { return partialPath_; }

  // Whether the record said so when the file was opened (or last read).
  bool rowComplete(std::size_t row) const { return complete_[row] != 0; }
  // Marks rows [first, end) incomplete, so that they are written afresh.
  // Throws OutputError.
  void forgetRows(std::size_t first, std::size_t end);

  // Writes one row's bytes at its place. Throws OutputError.
  void writeRow(std::size_t row, std::string_view bytes);
  // Notes a written row as complete, with a checksum of its bytes; the
  // record says so after the next recordCompleted().
  void markComplete(std::size_t row, std::uint64_t checksum);
  // Syncs the rows written so far, then records the marked ones complete
  // and syncs the record. Throws OutputError.
  void recordCompleted();

  enum class Finish {
    kMoved,           // this run found every row complete and moved the file into place
    kMovedByAnother,  // another run did
    kIncomplete,      // rows of other runs are still missing
  };
  struct FinishOutcome {
    Finish finish = Finish::kIncomplete;
    std::uint64_t rowsComplete = 0;
  };
  // Records the marked rows, then, holding the file's lock so that two runs
  // finishing together cannot both move it: if every row is complete, calls
  // `beforeMove` (for companions that must be in place first), cuts the
  // record off and renames the file over NAME. Throws OutputError.
  FinishOutcome finish(const std::function<void()>& beforeMove);

 private:
  std::uint64_t dataBytes() const { return layout_.header.size() + layout_.rowBytes * layout_.rows; }
  std::uint64_t slotOffset(std::size_t row) const;
  void create();
  void openExisting();
  void readRecord(std::uint64_t fileBytes);
  [[noreturn]] void fail(const std::string& what, int error) const;
  [[noreturn]] void notOurs(const std::string& reason) const;

  std::string path_;
  std::string partialPath_;
  Layout layout_;
  std::string label_;
  std::string recordedIdentity_;
  std::uint64_t recordStart_ = 0;  // offset of the first row's slot
  FileHandle file_;
  std::vector<char> complete_;
  std::vector<std::pair<std::size_t, std::uint64_t>> marked_;
};

}  // namespace quorvane
