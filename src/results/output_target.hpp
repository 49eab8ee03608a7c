// checkOutputTarget: an output name is checked before any work is done, so
// that a mistyped name fails at once and never costs an hour of computing,
// and no file the user did not mean to replace is touched. Beside it, the
// clean-up of the temporaries that killed writers of the output left.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quorvane {

// The companion files an output may have beside it while it is written.
inline constexpr const char* kCompanionSuffixes[] = {".partial", ".resume", ".lock", ".manifest"};

// Every name the writers of `path` may create beside it: the companions of
// kCompanionSuffixes, then `extra` (those of its form, such as a matrix's
// axes file or a shard's lock). Each of these and `path` itself may also have
// temporaries beside it (see isTemporaryNameOf).
std::vector<std::string> companionNames(const std::string& path, const std::vector<std::string>& extra = {});

// Throws OutputError, naming the file and the reason, when `path` is empty,
// names a directory, a device, a FIFO, a socket or a link, is too long to
// hold its companion files, lies in a folder that is missing or closed to
// this process, or when it, a companion (with `extra`) or a temporary of
// either is the same file as one of `inputs` however named. A companion that
// exists but is not a regular file (a planted link) is refused too. `label`
// names the output ("results file").
void checkOutputTarget(const std::string& path, const std::vector<std::string>& inputs, const std::string& label,
                       const std::vector<std::string>& extra = {});

// Removes the temporaries beside `path` and its companions (with `extra`)
// that writers killed part way left: regular files only, whose process is
// no longer running, never one of `inputs`. For a run that holds the
// output's lock with no other run of it alive. Best effort.
void removeLeftTemporaries(const std::string& path, const std::vector<std::string>& extra,
                           const std::vector<std::string>& inputs);

class OutputLock;

// One output of a command's set: its name and how messages name it.
struct NamedOutput {
  std::string path;
  std::string label;  // "cost raster"
};

// OutputGuard: a command's outputs claimed before any work. Each is checked
// (checkOutputTarget against `inputs`), then every one's lock is taken in
// one fixed order (by name), so that of two runs on overlapping outputs one
// goes on and the other is refused, never both half way; while each is held
// alone, what killed runs left beside it is removed. A signal's exit then
// says that nothing was written and the earlier files are as they were.
// Throws OutputError; locks taken are released.
class OutputGuard {
 public:
  OutputGuard(const std::vector<NamedOutput>& outputs, const std::vector<std::string>& inputs);
  ~OutputGuard();
  OutputGuard(const OutputGuard&) = delete;
  OutputGuard& operator=(const OutputGuard&) = delete;

 private:
  std::vector<std::unique_ptr<OutputLock>> locks_;
};

}  // namespace quorvane
