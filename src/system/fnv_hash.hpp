// Fnv1a: the 64-bit FNV-1a hash that names an input's content (a points
// file's bytes, a raster's cells, a list of points) in saved run state and
// shard manifests. Its values must stay the same on every machine and in
// every version, or saved runs stop resuming.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane {

class Fnv1a {
 public:
  // One step: `unit` mixed in, usually a byte; a caller that feeds whole
  // 64-bit words (a large raster) hashes in a fraction of the time.
  void add(std::uint64_t unit) {
    hash_ ^= unit;
    hash_ *= 0x100000001b3ULL;
  }
  void addBytes(std::string_view bytes) {
    for (const char c : bytes) add(static_cast<unsigned char>(c));
  }
  // The eight bytes of `word`, lowest first.
  void addBytesOf(std::uint64_t word) {
    for (int shift = 0; shift < 64; shift += 8) add((word >> shift) & 0xff);
  }
  std::uint64_t value() const { return hash_; }

  static std::uint64_t ofBytes(std::string_view bytes) {
    Fnv1a hash;
    hash.addBytes(bytes);
    return hash.value();
  }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace quorvane
