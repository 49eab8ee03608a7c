// InputError: a problem with the user's points file that ends the run before any search.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// The message is one line, ready for the user: it names the file and, where
// there is one, the line and the offending text.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorvane
