// The operating-system file calls the program needs beyond standard C++:
// creating files without following links, syncing them to the disk, telling
// one file from another, advisory locks, and reads that a signal can break.
// Everything system-specific lives in file_system.cpp; the rest of the
// program stays portable C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// An open file descriptor, closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; 0 or the errno value of a failed close (a late write error).
  int close();

 private:
  int fd_ = -1;
};

// What a name refers to. Links are not followed unless asked.
struct FileEntry {
  enum class Kind { kMissing, kRegular, kDirectory, kSymlink, kDevice, kFifo, kSocket, kOther };
  Kind kind = Kind::kMissing;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;  // since the epoch

  bool sameFileAs(const FileEntry& other) const {
    return kind != Kind::kMissing && other.kind != Kind::kMissing && device == other.device && inode == other.inode;
  }
};
FileEntry lookUpFile(const std::string& path, bool followLinks);
// What an open file is.
FileEntry identify(const FileHandle& file);
// "a directory", "a device", ... for messages.
const char* kindName(FileEntry::Kind kind);
// Whether `path` names a FIFO, a device or a socket (links followed): a
// name to keep from a library that would open it and wait, or read it
// without end. False for a name that does not exist, which such a library
// may read otherwise (GDAL's /vsizip/ paths).
bool namesSpecialFile(const std::string& path);

enum class CreateMode {
  kExclusive,  // a new file; fails with EEXIST when the name is taken
  kTruncate,   // a regular file, created or emptied
  kExisting,   // a regular file that must already exist, opened for writing
  kKeep,       // a regular file, created or opened as it is
};
// Opens `path` for writing without following a symbolic link and without
// blocking on a FIFO; anything but a regular file is refused (ELOOP for a
// link, EINVAL for a special file). Returns 0 or the errno value.
int openForWriting(const std::string& path, CreateMode mode, FileHandle& file);
// Opens the existing regular file `path` for reading and writing, without
// following a link. Returns 0 or the errno value (EINVAL for a special file).
int openForUpdate(const std::string& path, FileHandle& file);
// Opens `path` for reading. Blocks on a FIFO until it has a writer, but a
// signal breaks the wait (EINTR). Returns 0 or the errno value.
int openForReading(const std::string& path, FileHandle& file);
// Opens `path` for reading without following a link at its last step.
int openForReadingNoFollow(const std::string& path, FileHandle& file);
// Opens the regular file `path` for reading, following links, without
// waiting on a FIFO: anything but a regular file is refused with EINVAL
// (a caller that must not open a device at all looks it up first).
// Returns 0 or the errno value.
int openRegularForReading(const std::string& path, FileHandle& file);
// The first `maxBytes` bytes of the file at `path` (fewer when it is
// shorter), or nullopt when it cannot be opened or read. For small files
// and the heads of regular ones: it blocks on a FIFO as openForReading does.
std::optional<std::string> readFileHead(const std::string& path, std::size_t maxBytes);

// Each returns 0 or the errno value; EINTR is retried.
int writeAll(const FileHandle& file, const char* data, std::size_t size);
int syncFile(const FileHandle& file);
// Asks the system to start writing these bytes to the disk now, without
// waiting for them, so that a later syncFile finds little left to write.
// Best effort: does nothing where the system has no such call.
void startWriteBack(const FileHandle& file, std::uint64_t offset, std::uint64_t size);
int truncateFile(const FileHandle& file, std::uint64_t size);
int fileSize(const FileHandle& file, std::uint64_t& size);
int seekToEnd(const FileHandle& file);
// Reads up to `size` bytes at the current position; `got` 0 at the end.
// Returns EINTR when a signal interrupted the wait, so the caller can look
// at its stop flag.
int readSome(const FileHandle& file, char* data, std::size_t size, std::size_t& got);
int readAt(const FileHandle& file, std::uint64_t offset, char* data, std::size_t size, std::size_t& got);
// Writes all of `data` at `offset`, leaving the file position as it was.
int writeAt(const FileHandle& file, std::uint64_t offset, const char* data, std::size_t size);
// Syncs the file's data (not its times) to the disk.
int syncData(const FileHandle& file);
int renameFile(const std::string& from, const std::string& to);
// Gives the file `from` the second name `to`, failing with EEXIST when `to`
// is taken: of several processes that publish under one name, one wins.
int linkWithoutReplacing(const std::string& from, const std::string& to);
int removeFile(const std::string& path);

// Makes a rename or a creation in the directory of `path` durable. Best
// effort: some file systems refuse to sync a directory.
void syncDirectoryOf(const std::string& path);
// The directory holding `path` ("." for a bare name).
std::string directoryOf(const std::string& path);
// The longest file name the directory holding `path` accepts.
std::size_t longestNameIn(const std::string& path);
// Whether this process may create files in the directory holding `path`.
bool mayCreateIn(const std::string& path);
// The bytes an unprivileged writer may still put on the file system of the
// directory holding `path` (statvfs's f_bavail blocks), or nullopt where it
// cannot be read. QUORVANE_TEST_FREE_BYTES, set to a number, stands in for
// the reading: tests of a full disk need no small file system of their own.
std::optional<std::uint64_t> freeBytesBeside(const std::string& path);

// An exclusive advisory lock on the whole file, which the system drops when
// the process ends however it ends. Returns 0, EWOULDBLOCK when another
// process holds it, or another errno value.
int tryLockExclusive(const FileHandle& file);

// The same lock, waiting for the process that holds it; and its release.
int lockExclusive(const FileHandle& file);
int unlockFile(const FileHandle& file);
// A shared advisory lock, which any number of processes may hold at once but
// none while another holds the exclusive one: at once (EWOULDBLOCK when it is
// held exclusively), or waiting for the exclusive holder. Taken on a file that
// holds the exclusive lock, it replaces that lock.
int tryLockShared(const FileHandle& file);
int lockShared(const FileHandle& file);

std::uint64_t currentProcessId();
// Whether a process of this id is running (another user's included).
bool processRunning(std::uint64_t id);
// The system's text for an errno value.
std::string errorText(int error);

// A write past the file-size limit then fails with EFBIG instead of ending
// the process, so that it is reported like any other write error.
void ignoreFileSizeSignal();

}  // namespace quorvane
