// The atomic file writer, on POSIX calls: exclusive create, fsync, rename.
#include "gis/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "results/output_error.hpp"

namespace quorvane {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
  throw OutputError(what + " \"" + path + "\": " + (error != 0 ? std::strerror(error) : "I/O error"));
}

// Unique within the process through the counter and across processes through
// the process id; O_EXCL settles any clash with a stray file of the same name.
std::string temporaryNameFor(const std::string& path) {
  static std::atomic<unsigned long long> counter{0};
  return path + "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

// The temporary file until it is renamed: closed and removed if anything fails.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      path_ = temporaryNameFor(target);
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) fail("cannot create a file beside", target, errno);
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write(std::span<const std::byte> bytes, const std::string& target) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        fail("cannot write", target, errno);
      }
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
  }

  // The data must be on the disk before the rename makes it visible, or a
  // crash could leave an empty file under the final name.
  void syncAndClose(const std::string& target) {
    if (::fsync(fd_) != 0) fail("cannot write", target, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("cannot write", target, errno);
  }

  void renameTo(const std::string& target) {
    if (std::rename(path_.c_str(), target.c_str()) != 0) fail("cannot replace", target, errno);
    renamed_ = true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool renamed_ = false;
};

// Makes the rename itself durable. Best effort: the file is already complete
// under its name, and some file systems refuse to sync a directory.
void syncDirectoryOf(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void writeFileAtomically(const std::string& path, std::span<const std::byte> bytes) {
  TemporaryFile temporary(path);
  temporary.write(bytes, path);
  temporary.syncAndClose(path);
  temporary.renameTo(path);
  syncDirectoryOf(path);
}

}  // namespace quorvane
