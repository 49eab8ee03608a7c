// ContentHash: the checksum (64-bit xxHash) that saved state and shard
// manifests record, so that a file read back can prove it is the one written.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace quorvane {

class ContentHash {
 public:
  explicit ContentHash(std::uint64_t seed = 0);
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  void add(std::string_view bytes);
  std::uint64_t value() const;

  // The hash of `bytes` in one call.
  static std::uint64_t of(std::string_view bytes, std::uint64_t seed = 0);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvane
