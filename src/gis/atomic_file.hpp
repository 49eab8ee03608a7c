// writeFileAtomically: puts a complete file at a path in one step, never a partial one.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace quorvane {

// Writes `bytes` to a new temporary file beside `path` (created exclusively,
// so no other file is ever overwritten by accident), flushes it to the disk
// and renames it over `path`. Readers see the old file or the new one, never
// a half-written one, and a failure at any step leaves `path` as it was and
// no temporary file behind. Throws OutputError naming `path` and the reason.
void writeFileAtomically(const std::string& path, std::span<const std::byte> bytes);

}  // namespace quorvane
