// The POSIX side of the file calls. A port to another system replaces this
// file only.
#include "system/file_system.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quorvane {

// Wraps POSIX file calls behind handles and plain error numbers. Most functions return 0 or the
// errno value and pass results through reference arguments, while the look-ups and path helpers
// return their answer directly. A FileHandle owns one descriptor: moving into it closes what it
// held and leaves the source empty, so an opener can fill a local handle and hand it over only on
// success. The opens for writing and update go through one helper that checks the descriptor
// already open, not the name, so the file checked is the file used. Locks belong to the open file
// and go with its last descriptor.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileHandle::~FileHandle() { close(); }

// The member is cleared before the system call, so a second close, or the destructor after an
// explicit one, returns 0 and cannot close a number since reused. EINTR counts as closed: on Linux
// the descriptor is already released by then, and closing again could hit another thread's file.
int FileHandle::close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

namespace {

FileEntry::Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileEntry::Kind::kRegular;
  if (S_ISDIR(mode)) return FileEntry::Kind::kDirectory;
  if (S_ISLNK(mode)) return FileEntry::Kind::kSymlink;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileEntry::Kind::kDevice;
  if (S_ISFIFO(mode)) return FileEntry::Kind::kFifo;
  if (S_ISSOCK(mode)) return FileEntry::Kind::kSocket;
  return FileEntry::Kind::kOther;
}

// On failure `file` keeps what it held; on success its previous descriptor is closed by the move.
// The mode 0666 matters only when the flags create a file, and the umask narrows it.
int openRetrying(const std::string& path, int flags, FileHandle& file) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  file = FileHandle(fd);
  return 0;
}

// Not retried: a signal that breaks the wait for a FIFO's writer must reach
// the caller, which looks at its stop flag.
int openReadingBreakable(const std::string& path, FileHandle& file) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  file = FileHandle(fd);
  return 0;
}

}  // namespace

// A failure of whatever cause, a directory that may not be searched as well as an absent name,
// gives the default entry of kind kMissing, which sameFileAs never matches.
FileEntry lookUpFile(const std::string& path, bool followLinks) {
  struct stat info {};
  if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return {};
  // The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns become 2000000005.
  return FileEntry{kindOf(info.st_mode), static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

FileEntry identify(const FileHandle& file) {
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return {};
  return FileEntry{kindOf(info.st_mode), static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

const char* kindName(FileEntry::Kind kind) {
  switch (kind) {
    case FileEntry::Kind::kMissing:
      return "missing";
    case FileEntry::Kind::kRegular:
      return "a file";
    case FileEntry::Kind::kDirectory:
      return "a directory";
    case FileEntry::Kind::kSymlink:
      return "a symbolic link";
    case FileEntry::Kind::kDevice:
      return "a device";
    case FileEntry::Kind::kFifo:
      return "a FIFO";
    case FileEntry::Kind::kSocket:
      return "a socket";
    case FileEntry::Kind::kOther:
      break;
  }
  return "not a regular file";
}

bool namesSpecialFile(const std::string& path) {
  const FileEntry::Kind kind = lookUpFile(path, true).kind;
  return kind == FileEntry::Kind::kFifo || kind == FileEntry::Kind::kDevice || kind == FileEntry::Kind::kSocket;
}

namespace {

// Opens `path` with `flags` (which include O_NOFOLLOW and O_NONBLOCK, so a
// FIFO planted under the name does not wait for a peer) and keeps it only if
// it is a regular file, then clears O_NONBLOCK.
int openRegularFile(const std::string& path, int flags, FileHandle& file) {
  FileHandle opened;
  // Opening a FIFO for writing only, without blocking, fails with ENXIO when it has no reader.
  // That is turned into EINVAL, the same answer the check below gives for a special file that did
  // open.
  if (const int error = openRetrying(path, flags, opened); error != 0) return error == ENXIO ? EINVAL : error;
  struct stat info {};
  if (::fstat(opened.fd(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EINVAL;  // a device or FIFO: never write into it
  ::fcntl(opened.fd(), F_SETFL, ::fcntl(opened.fd(), F_GETFL) & ~O_NONBLOCK);
  // Handed over only after the check, so a refused file is closed by `opened` and the caller's
  // handle is untouched.
  file = std::move(opened);
  return 0;
}

}  // namespace

int openForWriting(const std::string& path, CreateMode mode, FileHandle& file) {
  // kExisting adds nothing to these flags, so a missing name fails with ENOENT.
  int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK;
  if (mode == CreateMode::kExclusive) flags |= O_CREAT | O_EXCL;
  if (mode == CreateMode::kTruncate || mode == CreateMode::kKeep) flags |= O_CREAT;
  FileHandle opened;
  if (const int error = openRegularFile(path, flags, opened); error != 0) return error;
  // Emptied only now that it is known to be a regular file.
  if (mode == CreateMode::kTruncate && ::ftruncate(opened.fd(), 0) != 0) return errno;
  file = std::move(opened);
  return 0;
}

int openForUpdate(const std::string& path, FileHandle& file) {
  return openRegularFile(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK, file);
}

int openForReading(const std::string& path, FileHandle& file) { return openReadingBreakable(path, file); }

// Unlike the regular-file opens, this does not check the kind, and the descriptor stays
// non-blocking: a FIFO or directory can be opened here, and identify() tells the caller which it
// got.
int openForReadingNoFollow(const std::string& path, FileHandle& file) {
  return openRetrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, file);
}

// Without O_NOFOLLOW a link is followed, and the check for a regular file applies to its target.
int openRegularForReading(const std::string& path, FileHandle& file) {
  return openRegularFile(path, O_RDONLY | O_NONBLOCK, file);
}

std::optional<std::string> readFileHead(const std::string& path, std::size_t maxBytes) {
  FileHandle file;
  if (openForReading(path, file) != 0) return std::nullopt;
  std::string head(maxBytes, '\0');
  std::size_t have = 0;
  while (have < maxBytes) {
    std::size_t got = 0;
    const int error = readSome(file, head.data() + have, maxBytes - have, got);
    // A signal during a read only repeats it, but one that breaks the open above ends in nullopt.
    if (error == EINTR) continue;
    if (error != 0) return std::nullopt;
    // End of file: with maxBytes 16 and a file of 10 bytes, the first read may give 10 and the
    // next 0, and the string is cut to 10.
    if (got == 0) break;
    have += got;
  }
  head.resize(have);
  return head;
}

// A write may take only part: if 60 of 100 bytes go out, the next call starts at byte 60 with 40
// left. After an error the part already written stays in the file.
int writeAll(const FileHandle& file, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(file.fd(), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int syncFile(const FileHandle& file) { return ::fsync(file.fd()) == 0 ? 0 : errno; }

void startWriteBack(const FileHandle& file, std::uint64_t offset, std::uint64_t size) {
#ifdef __linux__
  // Only starts the writing: whatever fails here fails again, and is
  // reported, at the sync.
  static_cast<void>(
      ::sync_file_range(file.fd(), static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE));
#else
  static_cast<void>(file);
  static_cast<void>(offset);
  static_cast<void>(size);
#endif
}

// A size beyond the present end extends the file with zero bytes; the file position does not move.
int truncateFile(const FileHandle& file, std::uint64_t size) {
  return ::ftruncate(file.fd(), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int fileSize(const FileHandle& file, std::uint64_t& size) {
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return errno;
  size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int seekToEnd(const FileHandle& file) { return ::lseek(file.fd(), 0, SEEK_END) < 0 ? errno : 0; }

int readSome(const FileHandle& file, char* data, std::size_t size, std::size_t& got) {
  got = 0;
  const ssize_t n = ::read(file.fd(), data, size);
  if (n < 0) return errno;
  got = static_cast<std::size_t>(n);
  return 0;
}

// Success with `got` below `size` means the file ended first, so callers must compare the two.
// After an error `got` still counts the bytes read before it. The file position is not moved.
int readAt(const FileHandle& file, std::uint64_t offset, char* data, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::pread(file.fd(), data + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int writeAt(const FileHandle& file, std::uint64_t offset, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(file.fd(), data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int syncData(const FileHandle& file) {
  for (;;) {
    if (::fdatasync(file.fd()) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Both names must lie on one file system (EXDEV otherwise), and `from` remains until it is removed
// separately.
int linkWithoutReplacing(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// An existing file at `to` is replaced in one step, so other processes see either the old file or
// the new one.
int renameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

// "out/a.tif" gives "out", "/a.tif" gives "/" and "a.tif" gives ".".
std::string directoryOf(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  return dir.empty() ? "." : dir;
}

std::optional<std::uint64_t> freeBytesBeside(const std::string& path) {
  if (const char* stated = std::getenv("QUORVANE_TEST_FREE_BYTES"); stated != nullptr) {
    std::uint64_t bytes = 0;
    const char* end = stated + std::strlen(stated);
    // The whole text must be a number: "12x" stops the parse before the end and an empty value has
    // nothing to parse, so both fall through to the real reading.
    if (std::from_chars(stated, end, bytes).ptr == end && end != stated) return bytes;
  }
  struct statvfs info {};
  if (::statvfs(directoryOf(path).c_str(), &info) != 0) return std::nullopt;
  // Blocks are counted in units of f_frsize: 1000 free blocks of 4096 bytes give 4096000.
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

void syncDirectoryOf(const std::string& path) {
  FileHandle dir;
  if (openRetrying(directoryOf(path), O_RDONLY | O_DIRECTORY, dir) != 0) return;
  ::fsync(dir.fd());
}

std::size_t longestNameIn(const std::string& path) {
  const long longest = ::pathconf(directoryOf(path).c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both for an error and for no fixed limit; 255 stands in for either.
  return longest > 0 ? static_cast<std::size_t>(longest) : std::size_t{255};
}

// Creating an entry needs both write and search permission on the directory. access() judges by
// the real user id, not the effective one.
bool mayCreateIn(const std::string& path) { return ::access(directoryOf(path).c_str(), W_OK | X_OK) == 0; }

int tryLockExclusive(const FileHandle& file) {
  for (;;) {
    if (::flock(file.fd(), LOCK_EX | LOCK_NB) == 0) return 0;
    // EAGAIN and EWOULDBLOCK may differ between systems, so callers need to test only for the
    // latter.
    if (errno != EINTR) return errno == EAGAIN ? EWOULDBLOCK : errno;
  }
}

// A signal does not end this wait, so a handler that only sets a stop flag goes unnoticed until
// the lock is granted.
int lockExclusive(const FileHandle& file) {
  for (;;) {
    if (::flock(file.fd(), LOCK_EX) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int unlockFile(const FileHandle& file) { return ::flock(file.fd(), LOCK_UN) == 0 ? 0 : errno; }

// Changing a held exclusive lock to a shared one is not atomic on Linux: the old lock is dropped
// first, so another process may get in between and this call then fails with neither held.
int tryLockShared(const FileHandle& file) {
  for (;;) {
    if (::flock(file.fd(), LOCK_SH | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno == EAGAIN ? EWOULDBLOCK : errno;
  }
}

int lockShared(const FileHandle& file) {
  for (;;) {
    if (::flock(file.fd(), LOCK_SH) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

std::uint64_t currentProcessId() { return static_cast<std::uint64_t>(::getpid()); }

bool processRunning(std::uint64_t id) {
  // To kill(), 0 means the caller's own process group, and an id too large for pid_t could turn
  // negative and mean a group too.
  if (id == 0 || id > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
  // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
  // belongs to someone else.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

std::string errorText(int error) { return error != 0 ? std::strerror(error) : "I/O error"; }

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace quorvane
