// The in-memory scratch file and its hand-over to the atomic writer.
#include "gis/memory_file.hpp"

#include <cpl_vsi.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "results/atomic_file.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

MemoryFile::MemoryFile(const std::string& targetPath) {
  static std::atomic<unsigned long long> counter{0};
  directory_ = "/vsimem/quorvane-" + std::to_string(counter.fetch_add(1));
  VSIMkdir(directory_.c_str(), 0755);
  path_ = directory_ + "/file" + std::filesystem::path(targetPath).extension().string();
}

MemoryFile::~MemoryFile() { VSIRmdirRecursive(directory_.c_str()); }

void MemoryFile::reserve(std::uint64_t bytes) const {
  // Grown and emptied again: an emptied file keeps its buffer, and the
  // driver's opening it for writing empties it once more.
  VSILFILE* file = VSIFOpenL(path_.c_str(), "wb");
  if (file == nullptr) return;  // a hint: the driver's own opening reports any failure
  VSIFTruncateL(file, bytes);
  VSIFTruncateL(file, 0);
  VSIFCloseL(file);
}

namespace {

// The bytes written to the memory file at `path`, borrowed, not taken: the
// buffer stays owned by the memory file system until the MemoryFile
// removes it, which saves copying a large raster.
std::string_view bytesOf(const std::string& path, const std::string& targetPath) {
  vsi_l_offset length = 0;
  const GByte* data = VSIGetMemFileBuffer(path.c_str(), &length, FALSE);
  if (data == nullptr) throw OutputError("cannot write " + quotedName(targetPath) + ": nothing was produced");
  return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)};
}

}  // namespace

void MemoryFile::publish(const std::string& targetPath) const {
  writeFileAtomically(targetPath, bytesOf(path_, targetPath));
}

void MemoryFile::writeTo(AtomicFile& file) const { file.write(bytesOf(path_, file.target())); }

}  // namespace quorvane
