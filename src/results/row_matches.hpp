// RowMatches: where a block of CSV rows repeats its own text, found from the
// rows' layout, as the matches of a zstd frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvane {

// Where one row of a block begins, and where its last column (the distance)
// begins, both as offsets into the block's text.
struct RowMarks {
  std::size_t start = 0;
  std::size_t lastColumn = 0;
};

// One match: `literals` bytes taken as they are, then `length` bytes that
// repeat those `offset` bytes back.
struct RowMatch {
  std::uint32_t offset = 0;
  std::uint32_t literals = 0;
  std::uint32_t length = 0;
};

// Results rows repeat in two ways a general match finder spends most of its
// time looking for: each row begins as the one before (the source's columns,
// often the target's first), and the distance column recurs wherever the
// target lies at the same offsets from the source. Looking only there finds
// the matches in a fraction of the time; every match is checked byte for
// byte, so whatever the rows hold, the frame decompresses to them.
//
// One object per encoder: its table is reused, and cleared for each block so
// that a block's matches depend on its rows alone.
class RowMatcher {
 public:
  // The farthest back a match reaches: the frame's window must hold it.
  static constexpr unsigned kWindowLog = 17;

  RowMatcher();

  // The matches of `text`, whose rows `rows` lists in order, into `matches`,
  // in order; the bytes after the last match are literals.
  void find(std::string_view text, const std::vector<RowMarks>& rows, std::vector<RowMatch>& matches);

 private:
  static constexpr unsigned kTableBits = 13;
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  std::vector<std::uint32_t> lastAt_;  // by a hash of a last column's text: where it last began
};

}  // namespace quorvane
