// Matches of a block of rows: each row's beginning against the row before,
// and its last column against where the same text last began.
#include "results/row_matches.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorvane {
namespace {

static_assert(std::endian::native == std::endian::little, "the first differing byte is the lowest one");

// The shortest match a zstd frame holds.
constexpr std::size_t kMinMatch = 3;

// How many bytes from `a` and `b` on are equal, up to `limit`.
std::size_t commonLength(const char* a, const char* b, std::size_t limit) {
  std::size_t k = 0;
  for (; k + 8 <= limit; k += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) return k + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}

}  // namespace

RowMatcher::RowMatcher() : lastAt_(std::size_t{1} << kTableBits) {}

void RowMatcher::find(std::string_view text, const std::vector<RowMarks>& rows, std::vector<RowMatch>& matches) {
  matches.clear();
  std::fill(lastAt_.begin(), lastAt_.end(), kEmpty);
  const char* const d = text.data();
  const std::size_t n = text.size();
  constexpr std::size_t kFarthest = std::size_t{1} << kWindowLog;
  std::size_t literalsFrom = 0;  // the first byte no match holds yet
  const auto add = [&](std::size_t at, std::size_t offset, std::size_t length) {
    matches.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(at - literalsFrom),
                       static_cast<std::uint32_t>(length)});
    literalsFrom = at + length;
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t start = rows[r].start;
    const std::size_t end = r + 1 < rows.size() ? rows[r + 1].start : n;
    if (r > 0 && literalsFrom <= start) {
      const std::size_t previous = rows[r - 1].start;
      const std::size_t length = commonLength(d + previous, d + start, end - start);
      if (length >= kMinMatch) add(start, start - previous, length);
    }
    // The last column with the comma before it, up to the row's end.
    const std::size_t column = rows[r].lastColumn - 1;
    const std::size_t columnLength = end - column;
    std::uint64_t key = 0;
    std::memcpy(&key, d + column, std::min<std::size_t>(8, columnLength));
    key ^= columnLength << 59;
    const auto slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kTableBits));
    const std::uint32_t candidate = lastAt_[slot];
    lastAt_[slot] = static_cast<std::uint32_t>(column);
    if (candidate == kEmpty || column < literalsFrom || column - candidate >= kFarthest) continue;
    // The whole column, and often the rows after as far as their own beginnings.
    const std::size_t length = commonLength(d + candidate, d + column, n - column);
    if (length >= columnLength) add(column, column - candidate, length);
  }
}

}  // namespace quorvane
