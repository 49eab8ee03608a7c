// MemoryFile: a scratch file in GDAL's in-memory file system, where a driver
// writes a whole file before it is published to its real name in one step.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

class AtomicFile;

// Drivers write freely here (a GeoPackage also writes and removes journals),
// and nothing reaches the disk until publish(). Internal to src/gis.
class MemoryFile {
 public:
  // A fresh private directory under /vsimem/; the file in it keeps the
  // ending of `targetPath`, since some drivers look at the name.
  explicit MemoryFile(const std::string& targetPath);
  // Frees the memory: the directory and all in it.
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Room for a file of up to `bytes`, taken before the driver writes: the
  // memory file system otherwise grows a file's buffer a tenth at a time,
  // copying it each time, which for a large raster costs more than writing
  // it and holds two copies at once.
  void reserve(std::uint64_t bytes) const;

  // Where the driver should write.
  const std::string& path() const { return path_; }

  // Replaces the file at `targetPath` with the bytes written here, atomically.
  // Throws OutputError naming `targetPath` when it cannot.
  void publish(const std::string& targetPath) const;
  // Writes the bytes written here to `file`, for the caller to commit.
  // Throws OutputError naming its target when it cannot.
  void writeTo(AtomicFile& file) const;

 private:
  std::string directory_;
  std::string path_;
};

}  // namespace quorvane
