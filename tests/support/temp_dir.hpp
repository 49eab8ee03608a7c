// TempDir: a fresh directory for one test, removed afterwards, and small file helpers.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace quorvane::testing {

// Copying is deleted because two objects with the same path would each remove the tree, the first
// while the other still needs it.
class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    // The random number is what keeps tests that run at the same time in separate directories.
    path_ = std::filesystem::temp_directory_path() / ("quorvane-test-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload taking an error_code doesn't throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Changes the working directory for the life of the object.
class ScopedWorkingDirectory {
 public:
  // Declare this after the TempDir it enters: destruction runs in reverse, so the old directory is
  // restored before the temporary one is removed.
  explicit ScopedWorkingDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedWorkingDirectory() { std::filesystem::current_path(previous_); }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

inline void writeFile(const std::string& path, const std::string& text) {
  // Binary mode keeps each "\n" as one byte on every platform.
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quorvane::testing
