// Loading the program's own optional modules: shared libraries that hold the
// parts with heavy dependencies (GDAL, Cairo), so that a run which needs
// none of them starts without loading their libraries at all.
//
// A module is looked for by the executable's own path, never through the
// loader's search path: beside the executable (the build tree), then in
// ../lib/quorvane/ from it (an installed bin/). The first file found is the
// one loaded; a module stays loaded for the life of the process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The outcome of asking a module for its entry point: the entry point's
// address, or null and one clause saying why not, naming the file(s).
struct ModuleEntry {
  void* address = nullptr;
  std::string failure;
  bool found = false;  // whether a file stood under the module's name
};

// Loads the module `fileName` (a file name, such as "quorvane-gis.so") from
// the first of moduleFolders() that holds it and looks up its C entry point
// `entryName`. Never throws for a missing or broken module: `failure` says
// "found no quorvane-gis.so (looked for '/a/quorvane-gis.so' and ...)" or
// "cannot load '/a/quorvane-gis.so': <why>", where why is what
// moduleFileProblem found wrong with the file or else the loader's reason.
// The file is handed to the loader only once moduleFileProblem passes it.
ModuleEntry loadModuleEntry(const std::string& fileName, const char* entryName);

// The folders a module is looked for in, in order, for the executable at
// `executable`: its own folder, then ../lib/quorvane from it.
std::vector<std::filesystem::path> moduleFolders(const std::filesystem::path& executable);

// The running executable's own file, or nothing where the system cannot say.
std::optional<std::filesystem::path> executablePath();

}  // namespace quorvane
