// ReadFile: a C file opened for reading, closed when it goes out of scope.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace quorvane {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

using ReadFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading in binary mode; empty when it cannot be opened
// (errno then says why).
inline ReadFile openForReading(const std::string& path) { return ReadFile(std::fopen(path.c_str(), "rb")); }

}  // namespace quorvane
