// The shared matrix file: creating it once, rows at their offsets, the
// record of complete rows after them, and the move into place.
#include "results/shared_matrix.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "results/atomic_file.hpp"
#include "results/results_file.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

constexpr std::string_view kRecordMagic = "\nquorvane-shared-matrix 1\n";
// One slot per row: the row's checksum in 16 hex digits, or dots while the
// row is incomplete, and a newline, so that the record reads as text.
constexpr std::size_t kSlotBytes = 17;
constexpr std::string_view kIncompleteSlot = "................\n";
static_assert(kIncompleteSlot.size() == kSlotBytes);

std::string slotText(std::uint64_t checksum) {
  char text[kSlotBytes + 1];
  std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(checksum));
  return std::string(text, kSlotBytes);
}

// The record's lines before the slots.
std::string recordHead(const std::string& identity, std::uint64_t rows) {
  return std::string(kRecordMagic) + "identity " + std::to_string(identity.size()) + "\n" + identity + "rows " +
         std::to_string(rows) + "\n";
}

// Reads "<key> <number>\n" at `at` in `text`, advancing `at`.
bool readNumberLine(std::string_view text, std::size_t& at, std::string_view key, std::uint64_t& value) {
  if (text.substr(at, key.size() + 1) != std::string(key) + " ") return false;
  const char* first = text.data() + at + key.size() + 1;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end == last || *end != '\n') return false;
  at = static_cast<std::size_t>(end - text.data()) + 1;
  return true;
}

}  // namespace

SharedMatrix::SharedMatrix(std::string path, Layout layout, std::string label)
    : path_(std::move(path)),
      partialPath_(partialPathFor(path_)),
      layout_(std::move(layout)),
      label_(std::move(label)),
      complete_(layout_.rows, 0) {
  // Two runs may start together: one creation wins, the other opens it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int opened = openForUpdate(partialPath_, file_);
    if (opened == 0) {
      openExisting();
      return;
    }
    if (opened != ENOENT) fail("cannot open", opened == ELOOP ? EINVAL : opened);
    create();
  }
  fail("cannot open", ENOENT);
}

void SharedMatrix::fail(const std::string& what, int error) const {
  const std::string reason =
      error == EINVAL ? "it exists and is not a regular file this tool wrote; remove it" : errorText(error);
  throw OutputError(what + " " + label_ + " " + quotedName(path_) + " (via " + quotedName(partialPath_) +
                    "): " + reason);
}

void SharedMatrix::notOurs(const std::string& reason) const {
  throw OutputError("cannot write " + label_ + " " + quotedName(path_) + ": " + quotedName(partialPath_) + " " +
                    reason + "; remove it to start afresh");
}

std::uint64_t SharedMatrix::slotOffset(std::size_t row) const { return recordStart_ + row * kSlotBytes; }

// Written whole under a temporary name and published only if no other run
// published first: a partial is never seen half made.
void SharedMatrix::create() {
  AtomicFile file(partialPath_, label_);
  file.write(layout_.header);
  file.growTo(dataBytes());
  file.write(recordHead(layout_.identity, layout_.rows));
  std::string slots;
  slots.reserve(kIncompleteSlot.size() * 4096);
  for (std::uint64_t row = 0; row < layout_.rows; ++row) {
    slots.append(kIncompleteSlot);
    if (slots.size() >= slots.capacity() - kSlotBytes) {
      file.write(slots);
      slots.clear();
    }
  }
  file.write(slots);
  file.publishUnlessPresent();
}

void SharedMatrix::openExisting() {
  std::uint64_t bytes = 0;
  if (const int error = fileSize(file_, bytes); error != 0) fail("cannot read", error);
  std::string header(layout_.header.size(), '\0');
  std::size_t got = 0;
  if (const int error = readAt(file_, 0, header.data(), header.size(), got); error != 0) fail("cannot read", error);
  if (got != header.size() || header != layout_.header) notOurs("holds a matrix of another shape or type");
  if (bytes == dataBytes()) {
    notOurs(
        "has no record of its rows (a run stopped while moving it into place; if every shard had finished, "
        "renaming it to " +
        quotedName(path_) + " completes it)");
  }
  readRecord(bytes);
}

void SharedMatrix::readRecord(std::uint64_t fileBytes) {
  const std::uint64_t recordBytes = fileBytes < dataBytes() ? 0 : fileBytes - dataBytes();
  const std::uint64_t slotsBytes = layout_.rows * kSlotBytes;
  if (recordBytes <= slotsBytes || recordBytes - slotsBytes > (std::uint64_t{1} << 20)) {
    notOurs("is not a shared matrix of this size");
  }
  std::string record(static_cast<std::size_t>(recordBytes), '\0');
  std::size_t got = 0;
  if (const int error = readAt(file_, dataBytes(), record.data(), record.size(), got); error != 0) {
    fail("cannot read", error);
  }
  std::size_t at = kRecordMagic.size();
  std::uint64_t identityBytes = 0;
  std::uint64_t rows = 0;
  const std::string_view text(record.data(), got);
  if (got != record.size() || text.substr(0, at) != kRecordMagic ||
      !readNumberLine(text, at, "identity", identityBytes) || identityBytes > text.size() - at) {
    notOurs("has a damaged record of its rows");
  }
  recordedIdentity_ = std::string(text.substr(at, static_cast<std::size_t>(identityBytes)));
  at += static_cast<std::size_t>(identityBytes);
  if (!readNumberLine(text, at, "rows", rows) || rows != layout_.rows || text.size() - at != slotsBytes) {
    notOurs("has a damaged record of its rows");
  }
  recordStart_ = dataBytes() + at;
  for (std::size_t row = 0; row < layout_.rows; ++row) {
    const std::string_view slot = text.substr(at + row * kSlotBytes, kSlotBytes);
    complete_[row] = slot == kIncompleteSlot ? 0 : 1;
  }
}

void SharedMatrix::forgetRows(std::size_t first, std::size_t end) {
  if (first >= end) return;
  std::string slots;
  for (std::size_t row = first; row < end; ++row) slots.append(kIncompleteSlot);
  if (const int error = writeAt(file_, slotOffset(first), slots.data(), slots.size()); error != 0) {
    fail("cannot write", error);
  }
  if (const int error = syncData(file_); error != 0) fail("cannot write", error);
  for (std::size_t row = first; row < end; ++row) complete_[row] = 0;
}

void SharedMatrix::writeRow(std::size_t row, std::string_view bytes) {
  const std::uint64_t offset = layout_.header.size() + row * layout_.rowBytes;
  if (const int error = writeAt(file_, offset, bytes.data(), bytes.size()); error != 0) fail("cannot write", error);
}

void SharedMatrix::markComplete(std::size_t row, std::uint64_t checksum) { marked_.emplace_back(row, checksum); }

void SharedMatrix::recordCompleted() {
  if (marked_.empty()) return;
  // The rows reach the disk before the record that vouches for them.
  if (const int error = syncData(file_); error != 0) fail("cannot write", error);
  for (const auto& [row, checksum] : marked_) {
    const std::string slot = slotText(checksum);
    if (const int error = writeAt(file_, slotOffset(row), slot.data(), slot.size()); error != 0) {
      fail("cannot write", error);
    }
    complete_[row] = 1;
  }
  marked_.clear();
  if (const int error = syncData(file_); error != 0) fail("cannot write", error);
}

SharedMatrix::FinishOutcome SharedMatrix::finish(const std::function<void()>& beforeMove) {
  recordCompleted();
  if (const int error = lockExclusive(file_); error != 0) fail("cannot lock", error);
  struct Unlock {
    const FileHandle& file;
    ~Unlock() { unlockFile(file); }
  } unlock{file_};

  FinishOutcome outcome;
  const FileEntry ours = identify(file_);
  if (!lookUpFile(partialPath_, false).sameFileAs(ours)) {
    if (!lookUpFile(path_, false).sameFileAs(ours)) notOurs("was removed or replaced while this run wrote it");
    outcome.finish = Finish::kMovedByAnother;
    outcome.rowsComplete = layout_.rows;
    return outcome;
  }
  std::uint64_t bytes = 0;
  if (const int error = fileSize(file_, bytes); error != 0) fail("cannot read", error);
  readRecord(bytes);  // what every run has recorded by now
  for (const char complete : complete_) outcome.rowsComplete += complete != 0 ? 1 : 0;
  if (outcome.rowsComplete < layout_.rows) return outcome;

  beforeMove();
  if (const int error = truncateFile(file_, dataBytes()); error != 0) fail("cannot write", error);
  if (const int error = syncFile(file_); error != 0) fail("cannot write", error);
  requireReplaceable(path_, label_);
  if (const int error = renameFile(partialPath_, path_); error != 0) fail("cannot replace", error);
  syncDirectoryOf(path_);
  outcome.finish = Finish::kMoved;
  return outcome;
}

}  // namespace quorvane
