// OutputError: the results could not be written where the user asked.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// One line for the user naming the file and the reason.
class OutputError : public std::runtime_error {
 public:
  explicit OutputError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorvane
