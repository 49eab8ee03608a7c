// checkOutputTarget: an output name is checked before any work is done, so
// that a mistyped name fails at once and never costs an hour of computing,
// and no file the user did not mean to replace is touched.
#pragma once

#include <string>
#include <vector>

namespace quorvane {

// The companion files an output may have beside it while it is written.
inline constexpr const char* kCompanionSuffixes[] = {".partial", ".resume", ".lock", ".manifest"};

// Throws OutputError, naming the file and the reason, when `path` is empty,
// names a directory, a device, a FIFO, a socket or a link, is too long to
// hold its companion files, lies in a folder that is missing or closed to
// this process, or when it or a companion is the same file as one of
// `inputs` however named. A companion that exists but is not a regular file
// (a planted link) is refused too. `label` names the output ("results file").
void checkOutputTarget(const std::string& path, const std::vector<std::string>& inputs, const std::string& label);

}  // namespace quorvane
