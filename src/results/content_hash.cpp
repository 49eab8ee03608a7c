// ContentHash over libxxhash's streaming XXH64.
#include "results/content_hash.hpp"

#include <xxhash.h>

#include <new>

namespace quorvane {

// Feeds bytes to a libxxhash XXH64 state that lives as long as its ContentHash. Pieces added in
// order give the same value as of() over the whole with the same seed, and value() leaves the
// state ready for more.
struct ContentHash::State {
  XXH64_state_t* xxh = XXH64_createState();
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { XXH64_freeState(xxh); }
};

ContentHash::ContentHash(std::uint64_t seed) : state_(std::make_unique<State>()) {
  if (state_->xxh == nullptr) throw std::bad_alloc();
  XXH64_reset(state_->xxh, seed);
}

ContentHash::~ContentHash() = default;

void ContentHash::add(std::string_view bytes) { XXH64_update(state_->xxh, bytes.data(), bytes.size()); }

std::uint64_t ContentHash::value() const { return XXH64_digest(state_->xxh); }

std::uint64_t ContentHash::of(std::string_view bytes, std::uint64_t seed) {
  return XXH64(bytes.data(), bytes.size(), seed);
}

}  // namespace quorvane
