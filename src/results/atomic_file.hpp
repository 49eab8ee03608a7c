// AtomicFile: every file the program writes is written beside its final name
// and renamed over it only when complete and on the disk, so that a reader,
// a crash or a power loss sees the old file or the new one, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_system.hpp"

namespace quorvane {

// Room the companion names of an output take beyond the output's own name:
// ".partial", ".resume", ".lock", ".manifest" and a temporary file's suffix.
inline constexpr std::size_t kCompanionSuffixRoom = 40;

class AtomicFile {
 public:
  // A temporary file beside `target` under a fresh name, created exclusively
  // so that no other file, and no file a link points to, is ever written.
  // `label` ("results file", "picture", ...) names the file in messages.
  AtomicFile(std::string target, std::string label);
  // A named work file beside `target` that a later run may continue (such as
  // NAME.partial), opened without following a link. With `keepBytes` the
  // file must exist and is cut to that length; without, it is created or
  // emptied.
  AtomicFile(std::string target, std::string label, std::string workPath, std::optional<std::uint64_t> keepBytes);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the work file unless commit() succeeded or keep() was called.
  ~AtomicFile();

  // Appends bytes (buffered). Throws OutputError.
  void write(std::string_view bytes);
  // Hands the buffered bytes to the system: they survive the process.
  void flush();
  // Flushes and syncs the data to the disk: it survives a power loss.
  void sync();
  // Cuts the work file back to `size` bytes (at most what was written).
  void cutTo(std::uint64_t size);
  // Grows the file to `size` bytes (at least what was written); the bytes
  // added read as zero and take no disk space until written.
  void growTo(std::uint64_t size);
  // Syncs and closes the work file and gives it the target's name only if
  // no file has that name yet (of several processes publishing one file,
  // one wins); the work file is removed either way. True when this one was
  // published. Throws OutputError.
  bool publishUnlessPresent();
  // Syncs and closes the work file, renames it over the target (which must
  // be a regular file or missing) and syncs the directory. Throws OutputError;
  // the target is then as it was.
  void commit();
  // As commit(), but neither the file nor its directory is synced: readers
  // and a killed process see the old file or the new one, but after a power
  // loss it may be missing or torn. For a file whose owner syncs it before
  // anything depends on it surviving (the run state, which is synced with
  // its directory the first time it vouches for rows on the disk).
  void commitUnsynced();
  // Leaves the work file in place when this object goes.
  void keep() { keep_ = true; }

  // The two halves of commit() for a set of files (see OutputSet): the
  // work file synced and closed, then renamed over the target, returning 0
  // or the system's error (the work file then stays, to be removed).
  void closeForRename();
  int renameOverTarget();

  // Bytes in the work file, the kept ones included, once flushed.
  std::uint64_t size() const { return size_ + buffer_.size(); }
  const std::string& target() const { return target_; }
  const std::string& label() const { return label_; }
  const std::string& workPath() const { return workPath_; }

  // Throws OutputError "<what> <label> "<target>" (via "<work>"): <reason>".
  [[noreturn]] void fail(const std::string& what, int error) const;

 private:
  // Starts the disk write of what was handed to the system since the last
  // start, once that is large enough to be worth a call.
  void startWriteBackIfDue();

  std::string target_;
  std::string label_;
  std::string workPath_;
  bool namedWorkFile_ = false;
  FileHandle file_;
  std::string buffer_;
  std::uint64_t size_ = 0;
  std::uint64_t writtenBack_ = 0;  // bytes whose disk write has been started
  bool keep_ = false;
  bool committed_ = false;
  int exitRemoval_ = -1;  // the fresh temporary's registration for a signal's exit
};

// OutputSet: a command's several outputs (a cost raster and its backlinks,
// a matrix and its axes file), each written to a temporary, put in place
// together only when all are complete and on the disk. Renames of several
// files cannot be one step: they follow one another with SIGINT and SIGTERM
// held off, so a signal leaves the old set or the new one, and a failure
// part way is reported naming which files were replaced.
class OutputSet {
 public:
  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  // Removes the temporaries of members not put in place.
  ~OutputSet();

  // A new member: a fresh temporary beside `target`, for the caller to write.
  AtomicFile& add(std::string target, std::string label);
  // A member the caller owns (a results file's partial), put in place with
  // the others after them; it must outlive the set.
  void include(AtomicFile& file);

  // Syncs and closes every member, checks that each target may be replaced
  // (see requireReplaceable), then renames each over its target in the
  // order added and syncs their folders. Throws OutputError: before the
  // renames every target is as it was; during them, the message names the
  // targets already replaced and those left as they were.
  void commit();

 private:
  std::vector<std::unique_ptr<AtomicFile>> owned_;
  std::vector<AtomicFile*> members_;
};

// Whether `name` (a file name, without its folder) is one that an AtomicFile
// gives its temporary beside a target named `targetName`:
// "<targetName>.tmp-<process id>-<count>".
bool isTemporaryNameOf(std::string_view name, std::string_view targetName);

// Writes `bytes` to `path` through an AtomicFile with a fresh temporary name.
void writeFileAtomically(const std::string& path, std::string_view bytes, const std::string& label = {});
void writeFileAtomically(const std::string& path, std::span<const std::byte> bytes);

// Refuses (OutputError) to replace `path` when it is anything but a regular
// file or nothing: a rename would put a file where a device, a FIFO, a
// directory or a link was.
void requireReplaceable(const std::string& path, const std::string& label);

}  // namespace quorvane
