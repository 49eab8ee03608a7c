// OutputLock: one job at a time per output. The lock is an advisory lock on
// NAME.lock that the system drops when the process ends, however it ends, so
// a killed run never leaves a stale lock behind. A whole run, a merge or a
// picture holds it alone; the shards of one job that write one shared matrix
// hold it together, so that no other writer comes between them.
#pragma once

#include <functional>
#include <string>

#include "system/file_system.hpp"

namespace quorvane {

enum class LockMode {
  kExclusive,  // the only holder
  kShared,     // one of the shards of one job
};

// A lock file and what it guards, as messages name it.
struct LockName {
  std::string lockPath;  // "results.npy.lock"
  std::string what;      // "results file \"results.npy\""
};

class OutputLock {
 public:
  // Takes the lock of `outputPath` (NAME.lock); `label` ("results file")
  // names the output in messages.
  OutputLock(const std::string& outputPath, const std::string& label, LockMode mode = LockMode::kExclusive,
             const std::function<void()>& whileAlone = {});
  // Takes the lock at `name.lockPath`. Throws OutputError at once, naming the
  // lock file and the process that holds it, when another run holds it in a
  // way that excludes this one (a shared holder waits a moment for another
  // that holds it alone only to clean up). `whileAlone` runs while no other
  // run holds the lock: always for an exclusive holder, and for a shared one
  // that finds no other; the holder's process id goes into the lock file then.
  explicit OutputLock(const LockName& name, LockMode mode = LockMode::kExclusive,
                      const std::function<void()>& whileAlone = {});
  // Removes the lock file unless other shared holders remain, then releases
  // the lock.
  ~OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

 private:
  std::string path_;
  LockMode mode_;
  FileHandle file_;
  int exitRemoval_ = -1;  // the lock file's registration for a signal's exit
};

}  // namespace quorvane
