// Shards: one run's sources split into N contiguous slices, one per machine.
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

  // The sources of this slice among `sources` open points: [first, end),
  // exact for any K and N.
  std::size_t firstSource(std::size_t sources) const { return scaledDown(index - 1, sources, count); }
  std::size_t endSource(std::size_t sources) const { return scaledDown(index, sources, count); }
  bool whole() const { return count == 1; }
  std::string text() const { return std::to_string(index) + "/" + std::to_string(count); }
};

// Parses "K/N" with 1 <= K <= N; nullopt for anything else.
std::optional<Shard> parseShard(std::string_view text);

}  // namespace quorvane
