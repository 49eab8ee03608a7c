// OutputLock: one run at a time per output. The lock is an advisory lock on
// NAME.lock that the system drops when the process ends, however it ends, so
// a killed run never leaves a stale lock behind.
#pragma once

#include <string>

#include "system/file_system.hpp"

namespace quorvane {

class OutputLock {
 public:
  // Takes the lock for `outputPath`, writing this process's id into the lock
  // file. Throws OutputError at once, naming the process that holds it, when
  // another run writes the same output.
  OutputLock(const std::string& outputPath, const std::string& label);
  // Removes the lock file, then releases the lock.
  ~OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

 private:
  std::string path_;
  FileHandle file_;
};

}  // namespace quorvane
