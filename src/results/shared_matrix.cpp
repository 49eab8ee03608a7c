// The shared matrix file: creating it once, rows at their offsets, the
// record of complete rows after them, and the checked move into place.
#include "results/shared_matrix.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>

#include "results/atomic_file.hpp"
#include "results/content_hash.hpp"
#include "results/results_file.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The head's first line; preceded by the newline that ends the last slot (or
// the .npy header when there are no rows), so that it can be found from the
// end of the file.
constexpr std::string_view kRecordMagic = "quorvane-shared-matrix 2\n";
// Far beyond any job's identity: the most of a file's end read to find the head.
constexpr std::uint64_t kMaxHeadBytes = std::uint64_t{64} << 10;
// One slot per row: the row's checksum and the slot's own check in hex, or
// dots while the row is incomplete, and a newline, so that the record reads
// as text.
constexpr std::size_t kSlotBytes = 26;
constexpr std::string_view kIncompleteSlot = ".........................\n";
static_assert(kIncompleteSlot.size() == kSlotBytes);
// Rows read at once when they are checked.
constexpr std::uint64_t kVerifyChunkBytes = std::uint64_t{8} << 20;

std::string hexDigits(std::uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return std::string(text, static_cast<std::size_t>(digits));
}

// The slot's check: of its row's number and checksum, so that a slot that is
// damaged, or lies at another row's place, fails it.
std::uint64_t slotCheck(std::size_t row, std::uint64_t checksum, std::uint64_t seed) {
  return ContentHash::of(std::to_string(row) + " " + hexDigits(checksum, 16), seed) & 0xffffffffu;
}

std::string slotText(std::size_t row, std::uint64_t checksum, std::uint64_t seed) {
  return hexDigits(checksum, 16) + " " + hexDigits(slotCheck(row, checksum, seed), 8) + "\n";
}

bool parseHex(std::string_view text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return error == std::errc() && end == text.data() + text.size() &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

enum class SlotState { kIncomplete, kComplete, kDamaged };

SlotState readSlot(std::string_view slot, std::size_t row, std::uint64_t seed, std::uint64_t& checksum) {
  if (slot == kIncompleteSlot) return SlotState::kIncomplete;
  std::uint64_t check = 0;
  if (slot.size() != kSlotBytes || slot[16] != ' ' || slot[kSlotBytes - 1] != '\n' ||
      !parseHex(slot.substr(0, 16), checksum) || !parseHex(slot.substr(17, 8), check) ||
      check != slotCheck(row, checksum, seed)) {
    return SlotState::kDamaged;
  }
  return SlotState::kComplete;
}

// The record's head: the job, the number of rows and a check of both.
std::string recordHead(const std::string& identity, std::uint64_t rows) {
  const std::string text = std::string(kRecordMagic) + "identity " + std::to_string(identity.size()) + "\n" + identity +
                           "rows " + std::to_string(rows) + "\n";
  return text + "check " + hexDigits(ContentHash::of(text), 16) + "\n";
}

// Reads "<key> <number>\n" at `at` in `text`, advancing `at`.
bool readNumberLine(std::string_view text, std::size_t& at, std::string_view key, std::uint64_t& value, int base = 10) {
  if (text.substr(at, key.size() + 1) != std::string(key) + " ") return false;
  const char* first = text.data() + at + key.size() + 1;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value, base);
  if (error != std::errc() || end == last || *end != '\n') return false;
  at = static_cast<std::size_t>(end - text.data()) + 1;
  return true;
}

struct Head {
  std::string identity;
  std::uint64_t rows = 0;
};

// The head that is the whole of `text`, if it is intact.
std::optional<Head> parseHead(std::string_view text) {
  std::size_t at = kRecordMagic.size();
  std::uint64_t identityBytes = 0;
  Head head;
  if (text.substr(0, at) != kRecordMagic || !readNumberLine(text, at, "identity", identityBytes) ||
      identityBytes > text.size() - at) {
    return std::nullopt;
  }
  head.identity = std::string(text.substr(at, static_cast<std::size_t>(identityBytes)));
  at += static_cast<std::size_t>(identityBytes);
  if (!readNumberLine(text, at, "rows", head.rows)) return std::nullopt;
  const std::size_t checkAt = at;
  std::uint64_t check = 0;
  if (!readNumberLine(text, at, "check", check, 16) || at != text.size() ||
      check != ContentHash::of(text.substr(0, checkAt))) {
    return std::nullopt;
  }
  return head;
}

std::uint64_t seedOf(const std::string& identity) { return ContentHash::of(identity); }

}  // namespace

SharedMatrix::SharedMatrix(std::string path, Layout layout, std::string label)
    : path_(std::move(path)),
      partialPath_(partialPathFor(path_)),
      layout_(std::move(layout)),
      label_(std::move(label)),
      seed_(seedOf(layout_.identity)),
      complete_(layout_.rows, 0),
      checksums_(layout_.rows, 0),
      trusted_(layout_.rows, 0) {
  join();
}

void SharedMatrix::join() {
  // Two runs may start together: one creation wins, the other opens it. A
  // partial replaced between the open and the lock is opened again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int opened = openForUpdate(partialPath_, file_);
    if (opened == ENOENT) {
      create();
      continue;
    }
    if (opened != 0) fail("cannot open", opened == ELOOP ? EINVAL : opened);
    if (const int error = lockShared(file_); error != 0) fail("cannot lock", error);
    const FileEntry ours = identify(file_);
    if (!lookUpFile(partialPath_, false).sameFileAs(ours)) {
      if (lookUpFile(path_, false).sameFileAs(ours)) {
        throw OutputError("cannot write " + label_ + " " + quotedName(path_) +
                          ": another run completed it and moved it into place while this one opened it; it is "
                          "complete, and this run writes nothing into it");
      }
      file_.close();
      continue;
    }
    openExisting();
    return;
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

std::uint64_t SharedMatrix::slotOffset(std::size_t row) const { return dataBytes() + row * kSlotBytes; }

// Written whole under a temporary name and published only if no other run
// published first: a partial is never seen half made.
void SharedMatrix::create() {
  AtomicFile file(partialPath_, label_);
  file.write(layout_.header);
  file.growTo(dataBytes());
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
  file.write(recordHead(layout_.identity, layout_.rows));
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

std::vector<std::size_t> SharedMatrix::readRecord(std::uint64_t fileBytes) {
  const std::uint64_t slotsBytes = layout_.rows * kSlotBytes;
  if (fileBytes <= dataBytes() + slotsBytes || fileBytes - dataBytes() - slotsBytes > kMaxHeadBytes) {
    notOurs("is not a shared matrix of this size");
  }
  std::string record(static_cast<std::size_t>(fileBytes - dataBytes()), '\0');
  std::size_t got = 0;
  if (const int error = readAt(file_, dataBytes(), record.data(), record.size(), got); error != 0) {
    fail("cannot read", error);
  }
  const std::string_view text(record.data(), got);
  const std::optional<Head> head =
      got == record.size() ? parseHead(text.substr(static_cast<std::size_t>(slotsBytes))) : std::nullopt;
  if (!head || head->rows != layout_.rows) notOurs("has a damaged record of its rows");
  recordedIdentity_ = head->identity;
  std::vector<std::size_t> damaged;
  for (std::size_t row = 0; row < layout_.rows; ++row) {
    const SlotState state = readSlot(text.substr(row * kSlotBytes, kSlotBytes), row, seed_, checksums_[row]);
    complete_[row] = state == SlotState::kComplete ? 1 : 0;
    if (state == SlotState::kDamaged) damaged.push_back(row);
  }
  return damaged;
}

std::size_t SharedMatrix::verifiedRowsFrom(std::size_t first, std::size_t count,
                                           const std::function<void(std::size_t, std::string_view)>& kept) {
  std::string bytes(static_cast<std::size_t>(layout_.rowBytes), '\0');
  std::size_t rows = 0;
  for (; rows < count && complete_[first + rows] != 0; ++rows) {
    const std::size_t row = first + rows;
    std::size_t got = 0;
    const std::uint64_t offset = layout_.header.size() + row * layout_.rowBytes;
    if (const int error = readAt(file_, offset, bytes.data(), bytes.size(), got); error != 0)
      fail("cannot read", error);
    if (got != bytes.size() || ContentHash::of(bytes, seed_) != checksums_[row]) break;
    trusted_[row] = 1;
    if (kept) kept(row, bytes);
  }
  return rows;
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
  marked_.emplace_back(row, ContentHash::of(bytes, seed_));
  trusted_[row] = 1;
}

void SharedMatrix::recordCompleted() {
  if (marked_.empty()) return;
  // The rows reach the disk before the record that vouches for them.
  if (const int error = syncData(file_); error != 0) fail("cannot write", error);
  for (const auto& [row, checksum] : marked_) {
    const std::string slot = slotText(row, checksum, seed_);
    if (const int error = writeAt(file_, slotOffset(row), slot.data(), slot.size()); error != 0) {
      fail("cannot write", error);
    }
    complete_[row] = 1;
    checksums_[row] = checksum;
  }
  marked_.clear();
  if (const int error = syncData(file_); error != 0) fail("cannot write", error);
}

void SharedMatrix::markIncomplete(const std::vector<std::size_t>& rows) {
  for (const std::size_t row : rows) {
    if (const int error = writeAt(file_, slotOffset(row), kIncompleteSlot.data(), kSlotBytes); error != 0) {
      fail("cannot write", error);
    }
    complete_[row] = 0;
  }
  if (const int error = syncData(file_); error != 0) fail("cannot write", error);
}

// The rows that neither this run wrote nor a check of its own has vouched
// for, read back in large pieces, whose bytes do not match their checksums.
std::vector<std::size_t> SharedMatrix::rowsFailingChecksum() {
  std::vector<std::size_t> failing;
  const std::size_t rowBytes = static_cast<std::size_t>(layout_.rowBytes);
  const std::size_t perChunk = rowBytes == 0 ? layout_.rows : std::max<std::size_t>(1, kVerifyChunkBytes / rowBytes);
  std::string bytes;
  for (std::size_t first = 0; first < layout_.rows;) {
    while (first < layout_.rows && trusted_[first] != 0) ++first;
    std::size_t end = first;
    while (end < layout_.rows && end - first < perChunk && trusted_[end] == 0) ++end;
    if (first == end) break;
    bytes.resize((end - first) * rowBytes);
    std::size_t got = 0;
    const std::uint64_t offset = layout_.header.size() + first * layout_.rowBytes;
    if (const int error = readAt(file_, offset, bytes.data(), bytes.size(), got); error != 0)
      fail("cannot read", error);
    for (std::size_t row = first; row < end; ++row) {
      const std::size_t at = (row - first) * rowBytes;
      const bool whole = got >= at + rowBytes;
      if (!whole || ContentHash::of(std::string_view(bytes).substr(at, rowBytes), seed_) != checksums_[row]) {
        failing.push_back(row);
      }
    }
    first = end;
  }
  return failing;
}

SharedMatrix::FinishOutcome SharedMatrix::finish(const std::function<void()>& beforeMove) {
  recordCompleted();
  FinishOutcome outcome;
  // Every writer holds the lock shared until it has recorded its rows; the
  // one that can take it alone is the last, and moves the file.
  unlockFile(file_);
  const int locked = tryLockExclusive(file_);
  if (locked == EWOULDBLOCK) {
    outcome.finish = Finish::kInUse;
    std::uint64_t bytes = 0;
    if (fileSize(file_, bytes) == 0 && bytes > dataBytes()) {
      try {
        readRecord(bytes);  // as the others have recorded it so far
      } catch (const OutputError&) {
        // The move checks the record again; this only counts rows.
      }
    }
    for (const char complete : complete_) outcome.rowsComplete += complete != 0 ? 1 : 0;
    return outcome;
  }
  if (locked != 0) fail("cannot lock", locked);
  struct Unlock {
    const FileHandle& file;
    ~Unlock() { unlockFile(file); }
  } unlock{file_};

  const FileEntry ours = identify(file_);
  if (!lookUpFile(partialPath_, false).sameFileAs(ours)) {
    if (!lookUpFile(path_, false).sameFileAs(ours)) notOurs("was removed or replaced while this run wrote it");
    outcome.finish = Finish::kMovedByAnother;
    outcome.rowsComplete = layout_.rows;
    return outcome;
  }
  std::uint64_t bytes = 0;
  if (const int error = fileSize(file_, bytes); error != 0) fail("cannot read", error);
  // What every run has recorded by now. A damaged slot, or a row that does
  // not match its checksum, is reported and marked to be written again.
  outcome.damagedRows = readRecord(bytes);
  outcome.rowsComplete = static_cast<std::uint64_t>(std::count(complete_.begin(), complete_.end(), 1));
  if (outcome.damagedRows.empty() && outcome.rowsComplete == layout_.rows) outcome.damagedRows = rowsFailingChecksum();
  if (!outcome.damagedRows.empty()) {
    markIncomplete(outcome.damagedRows);
    outcome.rowsComplete = static_cast<std::uint64_t>(std::count(complete_.begin(), complete_.end(), 1));
    outcome.finish = Finish::kDamaged;
    return outcome;
  }
  if (outcome.rowsComplete < layout_.rows) return outcome;
  moveIntoPlace(beforeMove, bytes);
  outcome.finish = Finish::kMoved;
  return outcome;
}

// Everything that can be checked is checked before the record is cut off:
// the target, then the companions; a failed rename puts the record back.
void SharedMatrix::moveIntoPlace(const std::function<void()>& beforeMove, std::uint64_t fileBytes) {
  const std::string kept = "; every row stays recorded complete in " + quotedName(partialPath_) +
                           ", and any of its shards run again with --resume moves it into place without computing "
                           "anything again, once the cause is mended";
  try {
    requireReplaceable(path_, label_);
    beforeMove();
  } catch (const OutputError& e) {
    throw OutputError(e.what() + kept);
  }
  std::string record(static_cast<std::size_t>(fileBytes - dataBytes()), '\0');
  std::size_t got = 0;
  if (const int error = readAt(file_, dataBytes(), record.data(), record.size(), got); error != 0) {
    fail("cannot read", error);
  }
  if (const int error = truncateFile(file_, dataBytes()); error != 0) fail("cannot write", error);
  if (const int error = syncFile(file_); error != 0) fail("cannot write", error);
  if (const int error = renameFile(partialPath_, path_); error != 0) {
    const std::string failed = "cannot replace " + label_ + " " + quotedName(path_) + " with its complete matrix " +
                               quotedName(partialPath_) + ": " + errorText(error);
    if (writeAt(file_, dataBytes(), record.data(), got) != 0 || syncData(file_) != 0) {
      throw OutputError(failed + "; its record could not be put back either, and renaming it to " + quotedName(path_) +
                        " completes it once the cause is mended");
    }
    throw OutputError(failed + kept);
  }
  syncDirectoryOf(path_);
}

SharedMatrix::Found SharedMatrix::recordOf(const std::string& partialPath) {
  Found found;
  FileHandle file;
  std::uint64_t bytes = 0;
  if (openForReadingNoFollow(partialPath, file) != 0 || fileSize(file, bytes) != 0) return found;
  const std::uint64_t tailBytes = std::min(bytes, kMaxHeadBytes);
  std::string tail(static_cast<std::size_t>(tailBytes), '\0');
  std::size_t got = 0;
  if (readAt(file, bytes - tailBytes, tail.data(), tail.size(), got) != 0 || got != tail.size()) return found;
  const std::size_t magic = tail.rfind("\n" + std::string(kRecordMagic));
  if (magic == std::string::npos) return found;
  const std::uint64_t headStart = bytes - tailBytes + magic + 1;
  const std::optional<Head> head = parseHead(std::string_view(tail).substr(magic + 1));
  found.status = Found::Status::kDamaged;
  if (!head || head->rows > headStart / kSlotBytes) return found;
  std::string slots(static_cast<std::size_t>(head->rows * kSlotBytes), '\0');
  if (readAt(file, headStart - slots.size(), slots.data(), slots.size(), got) != 0 || got != slots.size()) {
    return found;
  }
  const std::uint64_t seed = seedOf(head->identity);
  for (std::size_t row = 0; row < head->rows; ++row) {
    std::uint64_t checksum = 0;
    const std::string_view slot = std::string_view(slots).substr(row * kSlotBytes, kSlotBytes);
    if (readSlot(slot, row, seed, checksum) == SlotState::kComplete) ++found.rowsComplete;
  }
  found.status = Found::Status::kFound;
  found.identity = head->identity;
  found.rows = head->rows;
  return found;
}

}  // namespace quorvane
