// The platform's dynamic loader behind loadModuleEntry: dlopen and dlsym on
// POSIX systems, LoadLibrary and GetProcAddress on Windows.
#include "system/program_module.hpp"

#include <system_error>

#include "system/module_file.hpp"
#include "system/shown_text.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#if defined(__APPLE__)
#include <cstdint>
#include <mach-o/dyld.h>
#endif

namespace quorvane {
namespace {

// Opens the library at `path` and looks up `entryName`; on failure sets
// `failure` to the loader's reason.
void* openEntry(const std::filesystem::path& path, const char* entryName, std::string& failure) {
#if defined(_WIN32)
  HMODULE library = LoadLibraryW(path.c_str());
  if (library == nullptr) {
    failure = "the system refused it (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  FARPROC entry = GetProcAddress(library, entryName);
  if (entry == nullptr) failure = std::string("it has no entry point ") + entryName;
  return reinterpret_cast<void*>(entry);
#else
  // Every symbol is bound now, so that a module built against another
  // program fails here, with the loader's reason, not in the middle of a run.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    failure = reason != nullptr ? reason : "the loader gave no reason";
    return nullptr;
  }
  void* entry = dlsym(library, entryName);
  if (entry == nullptr) failure = std::string("it has no entry point ") + entryName;
  return entry;
#endif
}

}  // namespace

std::optional<std::filesystem::path> executablePath() {
#if defined(_WIN32)
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
#elif defined(__APPLE__)
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  buffer.resize(buffer.find('\0'));
  // The path the program was started by; its links resolved, it names the real file.
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(buffer, error);
  if (error) return std::nullopt;
  return resolved;
#else
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return resolved;
#endif
}

std::vector<std::filesystem::path> moduleFolders(const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  return {folder, (folder / ".." / "lib" / "quorvane").lexically_normal()};
}

ModuleEntry loadModuleEntry(const std::string& fileName, const char* entryName) {
  ModuleEntry result;
  const std::optional<std::filesystem::path> executable = executablePath();
  if (!executable) {
    result.failure = "cannot find " + fileName + ": the system does not say where this program is";
    return result;
  }
  std::string lookedFor;
  for (const std::filesystem::path& folder : moduleFolders(*executable)) {
    const std::filesystem::path candidate = folder / fileName;
    std::error_code error;
    if (!std::filesystem::exists(candidate, error)) {
      lookedFor += (lookedFor.empty() ? "" : " and ") + quotedName(candidate.string());
      continue;
    }
    result.found = true;
    // The loader would map a damaged file as it is: looked at first.
    std::string reason = moduleFileProblem(candidate.string(), thisProgramsElfTarget());
    if (reason.empty()) result.address = openEntry(candidate, entryName, reason);
    if (result.address == nullptr) result.failure = "cannot load " + quotedName(candidate.string()) + ": " + reason;
    return result;
  }
  result.failure = "found no " + fileName + " (looked for " + lookedFor + ")";
  return result;
}

}  // namespace quorvane
