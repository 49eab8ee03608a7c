// runQuorvane: the program's command line run in-process, as a user types it,
// with its exit status and what it wrote to stdout and stderr.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "main/cli.hpp"

namespace quorvane::testing {

struct CliOutcome {
  int status;
  std::string out;
  std::string err;
};

inline CliOutcome runQuorvane(std::vector<std::string> args) {
  args.insert(args.begin(), "quorvane");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  const int status = runCommandLine(static_cast<int>(argv.size()), argv.data(), in, out, err);
  return CliOutcome{status, out.str(), err.str()};
}

// Lines of `text` that end in a newline.
inline std::size_t lineCount(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace quorvane::testing
