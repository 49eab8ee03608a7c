// Taking and dropping the lock of an output.
#include "results/output_lock.hpp"

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "system/error_types.hpp"
#include "system/exit_cleanup.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// How long a shard waits for another that holds the lock alone: only while
// it removes what killed runs left, a moment.
constexpr auto kAloneWait = std::chrono::seconds(2);
constexpr auto kAloneWaitStep = std::chrono::milliseconds(20);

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

// Whether other processes hold `file` shared, not one alone. Leaves this one
// holding nothing.
bool heldShared(const FileHandle& file) {
  const bool shared = tryLockShared(file) == 0;
  if (shared) unlockFile(file);
  return shared;
}

}  // namespace

OutputLock::OutputLock(const std::string& outputPath, const std::string& label, LockMode mode,
                       const std::function<void()>& whileAlone)
    : OutputLock(LockName{outputPath + ".lock", label + " " + quotedName(outputPath)}, mode, whileAlone) {}

OutputLock::OutputLock(const LockName& name, LockMode mode, const std::function<void()>& whileAlone)
    : path_(name.lockPath), mode_(mode) {
  const auto fail = [&](int error) {
    throw OutputError("cannot lock " + name.what + " (via " + quotedName(path_) + "): " + errorText(error));
  };
  const auto busy = [&](const FileHandle& file) {
    if (heldShared(file)) {
      return OutputError(name.what + " is being written by the shards of another quorvane job (holding " +
                         quotedName(path_) + "); wait for them to finish or choose another output");
    }
    return OutputError(name.what + " is being written by another quorvane run (" + holderOf(path_) + ", holding " +
                       quotedName(path_) + "); wait for it to finish or choose another output");
  };
  const auto deadline = std::chrono::steady_clock::now() + kAloneWait;
  // A holder that finishes last removes the file it locked; a name that no
  // longer leads to the file locked here means starting over with the new file.
  constexpr int kAttempts = 8;
  int attempt = 0;
  while (attempt < kAttempts) {
    {
      // Taken and registered as one step: a signal's exit removes the file.
      const HeldExit held;
      FileHandle file;
      if (const int error = openForWriting(path_, CreateMode::kKeep, file); error != 0) fail(error);
      int locked = tryLockExclusive(file);
      const bool alone = locked == 0;
      if (locked == EWOULDBLOCK && mode == LockMode::kShared) locked = tryLockShared(file);
      if (locked == EWOULDBLOCK) {
        // Held alone: by a shard for a moment, or by a whole run. A shard waits
        // that moment out; anything else is refused at once.
        if (mode == LockMode::kExclusive || std::chrono::steady_clock::now() >= deadline) {
          throw busy(file);
        }
      } else {
        if (locked != 0) fail(locked);
        ++attempt;
        if (!lookUpFile(path_, false).sameFileAs(identify(file))) continue;
        if (alone) {
          if (whileAlone) whileAlone();
          const std::string id = std::to_string(currentProcessId()) + "\n";
          if (const int error = truncateFile(file, 0); error != 0) fail(error);
          if (const int error = writeAll(file, id.data(), id.size()); error != 0) fail(error);
          // Taking the shared lock over the exclusive one is one step: no other
          // run can come between.
          if (mode == LockMode::kShared) {
            if (const int error = tryLockShared(file); error != 0) fail(error);
          }
        }
        file_ = std::move(file);
        exitRemoval_ = registerExitRemoval(path_, file_.fd(), mode == LockMode::kShared);
        return;
      }
    }
    std::this_thread::sleep_for(kAloneWaitStep);
  }
  fail(EAGAIN);
}

OutputLock::~OutputLock() {
  // The last holder removes the file; a shared holder is the last when it
  // can take the lock alone. Another run that opened the file meanwhile finds
  // its name gone and starts over.
  if (mode_ == LockMode::kExclusive || tryLockExclusive(file_) == 0) removeFile(path_);
  unregisterExitRemoval(exitRemoval_);
  file_.close();
}

}  // namespace quorvane
