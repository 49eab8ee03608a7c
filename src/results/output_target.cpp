// The checks of an output name, on the file system's answers.
#include "results/output_target.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "results/atomic_file.hpp"
#include "results/output_lock.hpp"
#include "system/error_types.hpp"
#include "system/exit_cleanup.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Looks at the name itself rather than where it leads, so a link is refused even when it points to
// a regular file. A missing name passes, since the output may be new, and an existing regular file
// passes as one to be replaced.
void checkKind(const std::string& path, const std::string& label) {
  const FileEntry entry = lookUpFile(path, false);
  if (entry.kind == FileEntry::Kind::kMissing || entry.kind == FileEntry::Kind::kRegular) return;
  throw OutputError("cannot create " + label + " " + quotedName(path) + ": it is " + kindName(entry.kind) +
                    "; name a regular file");
}

// Makes the same test as checkKind for a name the user never typed, so the message gives both
// names: the output that was asked for and the companion that stands in its way.
void checkCompanion(const std::string& companion, const std::string& label, const std::string& path) {
  const FileEntry entry = lookUpFile(companion, false);
  if (entry.kind == FileEntry::Kind::kMissing || entry.kind == FileEntry::Kind::kRegular) return;
  throw OutputError("cannot create " + label + " " + quotedName(path) + ": " + quotedName(companion) + " is " +
                    kindName(entry.kind) + ", not a file this tool wrote; remove it");
}

void checkFolder(const std::string& path, const std::string& label) {
  const std::string folder = directoryOf(path);
  // Follows links, unlike the checks of the names themselves: a folder reached through a link is
  // accepted.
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
  // Only the last part of the path counts, in bytes and not characters, so a name with accented
  // letters reaches the limit sooner than it looks.
  const std::size_t name = std::filesystem::path(path).filename().string().size();
  const std::size_t longest = longestNameIn(path);
  if (name + kCompanionSuffixRoom > longest) {
    throw OutputError("cannot create " + label + " " + quotedName(path) + ": its name is " + std::to_string(name) +
                      " bytes long, and the companion files written beside it need it to be at most " +
                      std::to_string(longest - kCompanionSuffixRoom));
  }
}

// The temporaries beside `path` and its companions that exist now.
std::vector<std::string> temporariesOf(const std::string& path, const std::vector<std::string>& companions) {
  // Directory entries are compared by bare file name, so the targets lose their folder here.
  std::vector<std::string> targets{std::filesystem::path(path).filename().string()};
  for (const std::string& companion : companions)
    targets.push_back(std::filesystem::path(companion).filename().string());
  // For a bare name such as "a.csv" this is empty, and the names found then stay bare too, spelled
  // as the caller spelled `path`; directoryOf supplies the folder that is actually opened.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::vector<std::string> found;
  std::error_code error;
  // The error_code forms do not throw: a folder that cannot be read gives an empty list, and an
  // error part way ends the scan with what was found so far.
  for (std::filesystem::directory_iterator entry(directoryOf(path), error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    for (const std::string& target : targets) {
      if (!isTemporaryNameOf(name, target)) continue;
      found.push_back((folder / name).string());
      // One match is enough; going on could list the same entry twice.
      break;
    }
  }
  return found;
}

// Whether the process whose id a temporary's name holds may still be
// writing it ("NAME.tmp-<id>-<count>").
bool writerRunning(const std::string& temporary) {
  const std::string name = std::filesystem::path(temporary).filename().string();
  // The last mark is the one that counts, as the output's own name may contain ".tmp-" as well.
  const std::size_t mark = name.rfind(".tmp-");
  std::uint64_t id = 0;
  if (mark == std::string::npos) return false;
  const char* first = name.data() + mark + 5;
  // Parsing stops at the first character that is not a digit: "a.csv.tmp-412-3" gives 412. Without
  // a readable number, or with one too large, `id` stays 0.
  std::from_chars(first, name.data() + name.size(), id);
  return processRunning(id);
}

// Whether the entry `name` is the input, the input's own name included when
// that is a link.
bool isInput(const std::string& name, const std::string& input) {
  // The entry is not followed, because removing it would remove the name and not what it leads to.
  // The input is looked up both ways, so neither its file nor the link that names it is taken for
  // a leftover.
  const FileEntry entry = lookUpFile(name, false);
  return entry.sameFileAs(lookUpFile(input, true)) || entry.sameFileAs(lookUpFile(input, false));
}

}  // namespace

// For "r.csv" this gives "r.csv.partial", "r.csv.resume", "r.csv.lock" and "r.csv.manifest", then
// `extra` unchanged.
std::vector<std::string> companionNames(const std::string& path, const std::vector<std::string>& extra) {
  std::vector<std::string> names;
  for (const char* suffix : kCompanionSuffixes) names.push_back(path + suffix);
  names.insert(names.end(), extra.begin(), extra.end());
  return names;
}

void checkOutputTarget(const std::string& path, const std::vector<std::string>& inputs, const std::string& label,
                       const std::vector<std::string>& extra) {
  if (path.empty()) throw OutputError("no name was given for the " + label);
  checkKind(path, label);
  checkFolder(path, label);
  checkNameLength(path, label);
  const std::vector<std::string> companions = companionNames(path, extra);
  std::vector<std::string> written{path};
  for (const std::string& companion : companions) {
    written.push_back(companion);
    checkCompanion(companion, label, path);
  }
  const std::vector<std::string> temporaries = temporariesOf(path, companions);
  for (const std::string& input : inputs) {
    // Files are compared by identity and not by spelling, so an input given through another path
    // or a link is still recognized.
    const FileEntry read = lookUpFile(input, true);
    const auto refuse = [&](const std::string& name) {
      throw OutputError("cannot create " + label + " " + quotedName(path) + ": " + quotedName(name) + " is the input " +
                        quotedName(input) + " itself; name another output");
    };
    for (const std::string& name : written) {
      if (lookUpFile(name, true).sameFileAs(read)) refuse(name);
    }
    for (const std::string& name : temporaries) {
      if (isInput(name, input)) refuse(name);
    }
  }
}

void removeLeftTemporaries(const std::string& path, const std::vector<std::string>& extra,
                           const std::vector<std::string>& inputs) {
  for (const std::string& name : temporariesOf(path, companionNames(path, extra))) {
    // A process id that the system has since given to another process only means that the file is
    // kept.
    if (lookUpFile(name, false).kind != FileEntry::Kind::kRegular || writerRunning(name)) continue;
    bool input = false;
    for (const std::string& each : inputs) input = input || isInput(name, each);
    if (!input) removeFile(name);
  }
}

OutputGuard::OutputGuard(const std::vector<NamedOutput>& outputs, const std::vector<std::string>& inputs) {
  std::vector<const NamedOutput*> ordered;
  for (const NamedOutput& output : outputs) {
    // Every output is checked before the first lock is taken, so a bad second name is refused
    // before a lock file is created for the first.
    checkOutputTarget(output.path, inputs, output.label);
    ordered.push_back(&output);
  }
  // Runs given "b a" and "a b" both begin with "a", so the one that comes second is refused there,
  // before it holds "b".
  std::sort(ordered.begin(), ordered.end(),
            [](const NamedOutput* a, const NamedOutput* b) { return a->path < b->path; });
  for (const NamedOutput* output : ordered) {
    // The callback runs inside the OutputLock constructor, so its references to the loop variable
    // and to `inputs` are still valid. If a later lock is refused, the exception destroys
    // `locks_`, which releases those already taken.
    locks_.push_back(std::make_unique<OutputLock>(output->path, output->label, LockMode::kExclusive,
                                                  [&] { removeLeftTemporaries(output->path, {}, inputs); }));
  }
  // Names are listed in the caller's order, not the locking order: three outputs read as "a", "b"
  // and "c".
  std::string names;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    names += (k == 0 ? "" : k + 1 == outputs.size() ? " and " : ", ") + quotedName(outputs[k].path);
  }
  // Set only after all the locks are held, so a run that was refused an output never claims
  // anything about these files.
  setExitNote("quorvane: interrupted; nothing was written, and " + names +
              (outputs.size() == 1 ? " is as it was" : " are as they were"));
  setExitNoteOnceWritten("quorvane: interrupted; " + names + (outputs.size() == 1 ? " was" : " were") +
                         " written in full before the signal");
}

// Defined here, where OutputLock is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
OutputGuard::~OutputGuard() = default;

}  // namespace quorvane
