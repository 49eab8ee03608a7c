// Interrupted: Ctrl-C or SIGTERM arrived before there was anything to save.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorvane
