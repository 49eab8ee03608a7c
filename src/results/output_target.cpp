// The checks of an output name, on the file system's answers.
#include "results/output_target.hpp"

#include <filesystem>

#include "results/atomic_file.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

void checkKind(const std::string& path, const std::string& label) {
  const FileEntry entry = lookUpFile(path, false);
  if (entry.kind == FileEntry::Kind::kMissing || entry.kind == FileEntry::Kind::kRegular) return;
  throw OutputError("cannot create " + label + " " + quotedName(path) + ": it is " + kindName(entry.kind) +
                    "; name a regular file");
}

void checkCompanion(const std::string& companion, const std::string& label, const std::string& path) {
  const FileEntry entry = lookUpFile(companion, false);
  if (entry.kind == FileEntry::Kind::kMissing || entry.kind == FileEntry::Kind::kRegular) return;
  throw OutputError("cannot create " + label + " " + quotedName(path) + ": " + quotedName(companion) + " is " +
                    kindName(entry.kind) + ", not a file this tool wrote; remove it");
}

void checkFolder(const std::string& path, const std::string& label) {
  const std::string folder = directoryOf(path);
  const FileEntry entry = lookUpFile(folder, true);
  if (entry.kind != FileEntry::Kind::kDirectory) {
    throw OutputError("cannot create " + label + " " + quotedName(path) + ": its folder " + quotedName(folder) +
                      " does not exist");
  }
  if (!mayCreateIn(path)) {
    throw OutputError("cannot create " + label + " " + quotedName(path) + ": files cannot be created in its folder " +
                      quotedName(folder));
  }
}

void checkNameLength(const std::string& path, const std::string& label) {
  const std::size_t name = std::filesystem::path(path).filename().string().size();
  const std::size_t longest = longestNameIn(path);
  if (name + kCompanionSuffixRoom > longest) {
    throw OutputError("cannot create " + label + " " + quotedName(path) + ": its name is " + std::to_string(name) +
                      " bytes long, and the companion files written beside it need it to be at most " +
                      std::to_string(longest - kCompanionSuffixRoom));
  }
}

}  // namespace

void checkOutputTarget(const std::string& path, const std::vector<std::string>& inputs, const std::string& label) {
  if (path.empty()) throw OutputError("no name was given for the " + label);
  checkKind(path, label);
  checkFolder(path, label);
  checkNameLength(path, label);
  std::vector<std::string> written{path};
  for (const char* suffix : kCompanionSuffixes) {
    written.push_back(path + suffix);
    checkCompanion(written.back(), label, path);
  }
  for (const std::string& input : inputs) {
    const FileEntry read = lookUpFile(input, true);
    for (const std::string& name : written) {
      if (!lookUpFile(name, true).sameFileAs(read)) continue;
      throw OutputError("cannot create " + label + " " + quotedName(path) + ": " + quotedName(name) + " is the input " +
                        quotedName(input) + " itself; name another output");
    }
  }
}

}  // namespace quorvane
