// The module's C++ exceptions that Python sees as its own built-in ones.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "system/error_types.hpp"

namespace quorvane::python {

// A points file or raster that does not exist: FileNotFoundError in Python,
// with the command line's message. Other InputErrors become ValueError.
class FileMissing : public InputError {
 public:
  using InputError::InputError;
};

// Maps InputError to ValueError, FileMissing to FileNotFoundError,
// MatrixTooLarge and NoWorkerThread to MemoryError and OutputError (a file
// that could not be written) to OSError, each with its one-line message.
void registerErrors();

// Whether anything exists at `path` (false also when it cannot be looked at).
bool pathExists(const std::string& path);

// Runs `read` (which reads the file at `path`) and turns its InputError into
// FileMissing when `path` does not exist.
template <typename Read>
auto readingFile(const std::string& path, Read&& read) {
  try {
    return read();
  } catch (const InputError& e) {
    if (!pathExists(path)) throw FileMissing(e.what());
    throw;
  }
}

}  // namespace quorvane::python
