// Shards: one run's starts split into N contiguous slices, one per machine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// floor(a * b / c) for a <= c, without the product overflowing.
std::size_t scaledDown(std::size_t a, std::size_t b, std::size_t c);

// The K-th (1-based) of N slices.
struct Shard {
  std::size_t index = 1;
  std::size_t count = 1;

  // The starts of this slice among `starts` open points: [first, end),
  // exact for any K and N.
  std::size_t firstStart(std::size_t starts) const { return scaledDown(index - 1, starts, count); }
  std::size_t endStart(std::size_t starts) const { return scaledDown(index, starts, count); }
  bool whole() const { return count == 1; }
  std::string text() const { return std::to_string(index) + "/" + std::to_string(count); }
};

// Parses "K/N" with 1 <= K <= N; nullopt for anything else.
std::optional<Shard> parseShard(std::string_view text);

}  // namespace quorvane
