// The one atomic writer: exclusive creation, buffered writes, sync, checked
// rename, directory sync.
#include "results/atomic_file.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>

#include "system/error_types.hpp"
#include "system/exit_cleanup.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Bytes pass through a 1 MiB buffer into a work file beside the target, which takes the target's
// name by a rename or a link at the end. size_ counts the bytes already handed to the system and
// buffer_ holds those that follow them, so a sync, resize or publish first flushes or drops the
// buffer. Publishing closes the file, so nothing can be written afterwards. The destructor removes
// a work file that was neither kept nor committed.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// Bytes handed to the system after which their writing to the disk is
// started: a large file then reaches the disk while the run goes on, and the
// sync before the rename waits only for the last of it.
constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;
// Between a target's name and the process and count that make a temporary's
// name fresh; what the next run of the output looks for to clean up.
constexpr std::string_view kTemporaryMark = ".tmp-";

// Unique within the process through the counter and across processes through
// the process id; the exclusive creation settles a clash with a stray file.
std::string temporaryNameFor(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return target + std::string(kTemporaryMark) + std::to_string(currentProcessId()) + "-" +
         std::to_string(counter.fetch_add(1));
}

bool isDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string labelled(const std::string& label, const std::string& path) {
  return (label.empty() ? "" : label + " ") + quotedName(path);
}

}  // namespace

bool isTemporaryNameOf(std::string_view name, std::string_view targetName) {
  if (name.size() <= targetName.size() + kTemporaryMark.size() || name.substr(0, targetName.size()) != targetName) {
    return false;
  }
  name.remove_prefix(targetName.size());
  if (name.substr(0, kTemporaryMark.size()) != kTemporaryMark) return false;
  name.remove_prefix(kTemporaryMark.size());
  // For the target "out.csv", the name "out.csv.tmp-42-7" has been cut to "42-7" here. The split
  // is at the first dash, so "42-7-1" fails on its second half, and an empty half fails too.
  const std::size_t dash = name.find('-');
  return dash != std::string_view::npos && isDigits(name.substr(0, dash)) && isDigits(name.substr(dash + 1));
}

void requireReplaceable(const std::string& path, const std::string& label) {
  const FileEntry entry = lookUpFile(path, false);
  if (entry.kind == FileEntry::Kind::kMissing || entry.kind == FileEntry::Kind::kRegular) return;
  throw OutputError("cannot replace " + labelled(label, path) + ": it is " + kindName(entry.kind) +
                    ", not a file this tool may overwrite");
}

AtomicFile::AtomicFile(std::string target, std::string label) : target_(std::move(target)), label_(std::move(label)) {
  constexpr int kAttempts = 16;
  int error = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    workPath_ = temporaryNameFor(target_);
    // Created and registered as one step: a signal's exit removes it.
    const HeldExit held;
    error = openForWriting(workPath_, CreateMode::kExclusive, file_);
    if (error == 0) exitRemoval_ = registerExitRemoval(workPath_);
    if (error != EEXIST) break;
  }
  if (error != 0) {
    throw OutputError("cannot create a file beside " + labelled(label_, target_) + ": " + errorText(error));
  }
  buffer_.reserve(kBufferSize);
}

AtomicFile::AtomicFile(std::string target, std::string label, std::string workPath,
                       std::optional<std::uint64_t> keepBytes)
    : target_(std::move(target)), label_(std::move(label)), workPath_(std::move(workPath)), namedWorkFile_(true) {
  const int opened = openForWriting(workPath_, keepBytes ? CreateMode::kExisting : CreateMode::kTruncate, file_);
  if (opened != 0) {
    keep_ = true;  // not ours: never remove what could not be opened
    // Passed on as EEXIST, these errors make fail() say that the work file is not a regular one.
    fail(keepBytes ? "cannot reopen" : "cannot create", opened == ELOOP || opened == EINVAL ? EEXIST : opened);
  }
  if (keepBytes) {
    if (const int error = truncateFile(file_, *keepBytes); error != 0) fail("cannot continue", error);
    size_ = *keepBytes;
    writtenBack_ = size_;
    // Cutting the file does not move the write position, so without this seek new bytes would
    // overwrite the kept ones.
    if (const int error = seekToEnd(file_); error != 0) fail("cannot continue", error);
  }
  buffer_.reserve(kBufferSize);
}

AtomicFile::~AtomicFile() {
  file_.close();
  if (!keep_ && !committed_) removeFile(workPath_);
  unregisterExitRemoval(exitRemoval_);
}

void AtomicFile::fail(const std::string& what, int error) const {
  std::string reason = errorText(error);
  if (error == EEXIST && namedWorkFile_) reason = "it exists and is not a regular file this tool wrote; remove it";
  throw OutputError(what + " " + labelled(label_, target_) +
                    (namedWorkFile_ ? " (via " + quotedName(workPath_) + ")" : std::string()) + ": " + reason);
}

void AtomicFile::write(std::string_view bytes) {
  // Flushing first keeps the bytes in order: with 600 KiB buffered, a piece of 500 KiB would pass
  // 1 MiB, so the 600 go out and the 500 are buffered. A piece of 1 MiB or more finds the buffer
  // empty below and skips it.
  if (buffer_.size() + bytes.size() > kBufferSize) flush();
  if (bytes.size() >= kBufferSize) {
    if (const int error = writeAll(file_, bytes.data(), bytes.size()); error != 0) fail("cannot write", error);
    size_ += bytes.size();
    startWriteBackIfDue();
    return;
  }
  buffer_.append(bytes);
}

void AtomicFile::flush() {
  if (buffer_.empty()) return;
  const int error = writeAll(file_, buffer_.data(), buffer_.size());
  if (error != 0) fail("cannot write", error);
  size_ += buffer_.size();
  buffer_.clear();
  startWriteBackIfDue();
}

void AtomicFile::startWriteBackIfDue() {
  // Needs writtenBack_ <= size_, as the subtraction is unsigned. Three flushes of 1 MiB start
  // nothing; once 8 MiB have gathered, one call covers them all.
  if (size_ - writtenBack_ < kWriteBackStep) return;
  startWriteBack(file_, writtenBack_, size_ - writtenBack_);
  writtenBack_ = size_;
}

void AtomicFile::sync() {
  flush();
  if (const int error = syncFile(file_); error != 0) fail("cannot write", error);
}

void AtomicFile::cutTo(std::uint64_t size) {
  // Bytes still buffered are dropped, or a later flush would put them after the cut.
  buffer_.clear();
  if (const int error = truncateFile(file_, size); error != 0) fail("cannot write", error);
  size_ = size;
  // After a cut from 20 MiB to 5, a mark left at 16 would make the unsigned difference in
  // startWriteBackIfDue() wrap round.
  writtenBack_ = std::min(writtenBack_, size_);
  if (const int error = seekToEnd(file_); error != 0) fail("cannot write", error);
}

void AtomicFile::growTo(std::uint64_t size) {
  flush();
  if (const int error = truncateFile(file_, size); error != 0) fail("cannot write", error);
  size_ = size;
  if (const int error = seekToEnd(file_); error != 0) fail("cannot write", error);
}

bool AtomicFile::publishUnlessPresent() {
  sync();
  if (const int error = file_.close(); error != 0) fail("cannot write", error);
  // The link gives the finished file a second name and fails with EEXIST if the target exists.
  // That is a normal outcome, reported as false; removing the work name then leaves a published
  // file under its target name alone.
  const int linked = linkWithoutReplacing(workPath_, target_);
  if (linked != 0 && linked != EEXIST) fail("cannot create", linked);
  removeFile(workPath_);
  committed_ = true;  // nothing left to remove
  if (linked == 0) syncDirectoryOf(target_);
  return linked == 0;
}

void AtomicFile::commit() {
  closeForRename();
  requireReplaceable(target_, label_);
  if (const int error = renameOverTarget(); error != 0) fail("cannot replace", error);
  syncDirectoryOf(target_);
}

void AtomicFile::closeForRename() {
  sync();
  if (const int error = file_.close(); error != 0) fail("cannot write", error);
}

int AtomicFile::renameOverTarget() {
  if (const int error = renameFile(workPath_, target_); error != 0) return error;
  committed_ = true;
  unregisterExitRemoval(exitRemoval_);
  exitRemoval_ = -1;
  return 0;
}

void AtomicFile::commitUnsynced() {
  flush();
  if (const int error = file_.close(); error != 0) fail("cannot write", error);
  requireReplaceable(target_, label_);
  if (const int error = renameFile(workPath_, target_); error != 0) fail("cannot replace", error);
  committed_ = true;
}

namespace {

// A hidden hook for the tests of a set, from the environment:
// QUORVANE_TEST_OUTPUT_SET=STEP:N, STEP one of "fail-write" (the N-th
// member's last write fails as on a full disk), "pause" (once the N-th
// member is complete, or with N one more than the members once all are in
// place, a line on standard error, then a wait for a signal)
// and "fail-rename" (the N-th rename fails).
struct SetHook {
  std::string step;
  std::size_t member = 0;
};

SetHook setHook() {
  const char* text = std::getenv("QUORVANE_TEST_OUTPUT_SET");
  if (text == nullptr) return {};
  const std::string_view hook(text);
  const std::size_t colon = hook.find(':');
  if (colon == std::string_view::npos || !isDigits(hook.substr(colon + 1))) return {};
  return {std::string(hook.substr(0, colon)), static_cast<std::size_t>(std::strtoull(text + colon + 1, nullptr, 10))};
}

// "\"a.tif\" and \"b.tif\"" of files [from, to).
std::string nameList(const std::vector<AtomicFile*>& files, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t k = from; k < to; ++k) {
    text += (k == from ? "" : k + 1 == to ? " and " : ", ") + quotedName(files[k]->target());
  }
  return text;
}

}  // namespace

OutputSet::~OutputSet() = default;

AtomicFile& OutputSet::add(std::string target, std::string label) {
  requireReplaceable(target, label);
  owned_.push_back(std::make_unique<AtomicFile>(std::move(target), std::move(label)));
  members_.push_back(owned_.back().get());
  return *owned_.back();
}

void OutputSet::include(AtomicFile& file) { members_.push_back(&file); }

void OutputSet::commit() {
  const SetHook hook = setHook();
  for (std::size_t k = 0; k < members_.size(); ++k) {
    if (hook.step == "fail-write" && hook.member == k + 1) members_[k]->fail("cannot write", ENOSPC);
    members_[k]->closeForRename();
    if (hook.step == "pause" && hook.member == k + 1) {
      std::cerr << "quorvane: test: paused with " << k + 1 << " of the set complete" << std::endl;
      for (;;) waitForSignal();
    }
  }
  for (AtomicFile* member : members_) requireReplaceable(member->target(), member->label());
  {
    const HeldExit held;
    for (std::size_t k = 0; k < members_.size(); ++k) {
      const int error = hook.step == "fail-rename" && hook.member == k + 1 ? EIO : members_[k]->renameOverTarget();
      if (error == 0) continue;
      throw OutputError("cannot replace " + labelled(members_[k]->label(), members_[k]->target()) + " (via " +
                        quotedName(members_[k]->workPath()) + "): " + errorText(error) + "; " +
                        (k == 0 ? "no file of the set was replaced, and every one is as it was"
                                : nameList(members_, 0, k) + (k == 1 ? " was" : " were") + " replaced already, and " +
                                      nameList(members_, k, members_.size()) +
                                      (members_.size() - k == 1 ? " is as it was" : " are as they were")));
    }
    useExitNoteOnceWritten();
  }
  std::set<std::string> folders;
  for (AtomicFile* member : members_) {
    if (folders.insert(directoryOf(member->target())).second) syncDirectoryOf(member->target());
  }
  if (hook.step == "pause" && hook.member == members_.size() + 1) {
    std::cerr << "quorvane: test: paused with the set in place" << std::endl;
    for (;;) waitForSignal();
  }
}

void writeFileAtomically(const std::string& path, std::string_view bytes, const std::string& label) {
  OutputSet set;
  set.add(path, label).write(bytes);
  set.commit();
}

void writeFileAtomically(const std::string& path, std::span<const std::byte> bytes) {
  writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quorvane
