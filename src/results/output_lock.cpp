// Taking and dropping the lock of an output.
#include "results/output_lock.hpp"

#include <cerrno>
#include <string_view>

#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The holder's process id as its lock file says, or "another process".
std::string holderOf(const std::string& lockPath) {
  FileHandle file;
  char text[32] = {};
  std::size_t got = 0;
  if (openForReadingNoFollow(lockPath, file) != 0 || readAt(file, 0, text, sizeof text - 1, got) != 0) {
    return "another process";
  }
  std::string_view id(text, got);
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.remove_suffix(1);
  if (id.empty() || id.find_first_not_of("0123456789") != std::string_view::npos) return "another process";
  return "process " + std::string(id);
}

}  // namespace

OutputLock::OutputLock(const std::string& outputPath, const std::string& label) : path_(outputPath + ".lock") {
  const auto fail = [&](int error) {
    throw OutputError("cannot lock " + label + " " + quotedName(outputPath) + " (via " + quotedName(path_) +
                      "): " + errorText(error));
  };
  // A holder that finishes removes the file it locked; a name that no longer
  // leads to the file locked here means starting over with the new file.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    FileHandle file;
    if (const int error = openForWriting(path_, CreateMode::kKeep, file); error != 0) fail(error);
    const int locked = tryLockExclusive(file);
    if (locked == EWOULDBLOCK) {
      throw OutputError(label + " " + quotedName(outputPath) + " is being written by another quorvane run (" +
                        holderOf(path_) + "); wait for it to finish or choose another output");
    }
    if (locked != 0) fail(locked);
    if (!lookUpFile(path_, false).sameFileAs(identify(file))) continue;
    const std::string id = std::to_string(currentProcessId()) + "\n";
    if (const int error = truncateFile(file, 0); error != 0) fail(error);
    if (const int error = writeAll(file, id.data(), id.size()); error != 0) fail(error);
    file_ = std::move(file);
    return;
  }
  fail(EAGAIN);
}

OutputLock::~OutputLock() {
  removeFile(path_);
  file_.close();
}

}  // namespace quorvane
