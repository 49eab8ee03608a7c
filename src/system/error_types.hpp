// The failures a user can mend, each a one-line message ready to print:
// reportingFailures (src/main/error_report.hpp) turns each into its exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// A problem with what the user gave (the points file, a list, a raster, an
// option's value) that ends the work before anything is written. The message
// names the file and, where there is one, the line and the offending text.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

// A request the command line accepted but the input makes unreasonable, such
// as every pair of a whole large raster without --all: a usage error (status
// 2), reported like an InputError wherever no status is given.
class UsageError : public InputError {
 public:
  using InputError::InputError;
};

// The answer could not be written where the user asked; the message names
// the file and the reason.
class OutputError : public std::runtime_error {
 public:
  explicit OutputError(const std::string& message) : std::runtime_error(message) {}
};

// Ctrl-C or SIGTERM arrived before there was anything to save.
class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorvane
