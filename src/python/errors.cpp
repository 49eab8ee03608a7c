// Translating the module's C++ exceptions into Python's.
#include "python/errors.hpp"

#include <filesystem>
#include <system_error>

#include "python/matrix_size.hpp"
#include "run/parallel_rows.hpp"

namespace quorvane::python {

bool pathExists(const std::string& path) {
  // With an error_code, exists() reports a failed lookup by returning false instead of throwing,
  // so readingFile() can call this while it is handling another exception.
  std::error_code error;
  return std::filesystem::exists(path, error);
}

namespace {

// pybind11 hands translators the exception by value.
void translate(std::exception_ptr thrown) {  // NOLINT(performance-unnecessary-value-param)
  // FileMissing derives from InputError, so its handler has to come first or a missing file would
  // surface as ValueError. An exception matched by no handler leaves this function, and pybind11
  // offers it to the next translator.
  try {
    if (thrown) std::rethrow_exception(thrown);
  } catch (const FileMissing& e) {
    PyErr_SetString(PyExc_FileNotFoundError, e.what());
  } catch (const InputError& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const MatrixTooLarge& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
  } catch (const NoWorkerThread& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
  } catch (const OutputError& e) {
    PyErr_SetString(PyExc_OSError, e.what());
  }
}

}  // namespace

void registerErrors() { pybind11::register_exception_translator(&translate); }

}  // namespace quorvane::python
