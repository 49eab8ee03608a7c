// RowMatcher: every match it gives repeats the bytes it points back to, and
// rows that repeat their beginnings and last columns are matched there.
#include "results/row_matches.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {
namespace {

// The rows of `text` (each ending in a newline) and where their last columns begin.
std::vector<RowMarks> marksOf(std::string_view text) {
  std::vector<RowMarks> marks;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start) + 1;
    marks.push_back({start, text.rfind(',', end - 2) + 1});
    start = end;
  }
  return marks;
}

// Rebuilds the text from its literals and matches as a decoder would, byte
// by byte (a match may overlap the bytes it makes); checks the bounds a
// zstd frame sets.
std::string decoded(std::string_view text, const std::vector<RowMatch>& matches) {
  std::string out;
  std::size_t at = 0;
  for (const RowMatch& m : matches) {
    EXPECT_GE(m.length, 3u);
    EXPECT_GT(m.offset, 0u);
    EXPECT_LT(m.offset, std::size_t{1} << RowMatcher::kWindowLog);
    out.append(text.substr(at, m.literals));
    at += m.literals;
    EXPECT_LE(m.offset, out.size());
    if (m.offset > out.size()) return out;
    for (std::uint32_t k = 0; k < m.length; ++k) out += out[out.size() - m.offset];
    at += m.length;
  }
  EXPECT_LE(at, text.size());
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

TEST(RowMatcher, MatchesRebuildTheRowsAndFindTheirRepeats) {
  const struct {
    const char* what;
    std::string text;
    std::size_t leastMatches;
  } cases[] = {
      {"one row", "3,4,0,0,5,5\n", 0},
      {"rows of one source",
       "3,4,0,0,7.07107,5\n3,4,0,1,6.7082,4.24264\n3,4,0,2,5.65685,3.60555\n3,4,6,6,3.60555,3.60555\n"
       "3,4,6,7,4.24264,4.24264\n3,4,6,8,5,5\n",
       6},
      {"the same row again and again", "1,1,2,2,9,9\n1,1,2,2,9,9\n1,1,2,2,9,9\n1,1,2,2,9,9\n", 1},
      {"short last columns", "0,0,0,0,0,0\n0,0,0,1,1,1\n0,0,1,0,1,1\n0,0,1,1,1.41421,1.41421\n", 3},
      {"map positions", "10.5,20.5,10.5,20.5,0,0\n10.5,20.5,11.5,20.5,1,1\n10.5,20.5,12.5,20.5,2,2\n", 2},
      {"nothing in common", "1,2,3,4,5,6\n7,8,9,0,1,7\n", 0},
  };
  RowMatcher matcher;
  std::vector<RowMatch> matches;
  for (const auto& c : cases) {
    matcher.find(c.text, marksOf(c.text), matches);
    EXPECT_EQ(decoded(c.text, matches), c.text) << c.what;
    EXPECT_GE(matches.size(), c.leastMatches) << c.what;
  }
  // A block's matches depend on its rows alone, not on blocks before.
  const std::string& block = cases[1].text;
  matcher.find(block, marksOf(block), matches);
  const std::vector<RowMatch> first = matches;
  matcher.find(cases[2].text, marksOf(cases[2].text), matches);
  matcher.find(block, marksOf(block), matches);
  ASSERT_EQ(matches.size(), first.size());
  for (std::size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(matches[k].offset, first[k].offset);
    EXPECT_EQ(matches[k].literals, first[k].literals);
    EXPECT_EQ(matches[k].length, first[k].length);
  }
}

// Far apart repeats stay out of the window; the text is still rebuilt.
TEST(RowMatcher, ReachesNoFartherBackThanTheWindow) {
  std::string text = "5,5,0,0,1,123.456\n";
  for (int k = 0; text.size() < (std::size_t{1} << RowMatcher::kWindowLog) + 100; ++k) {
    text += "5,5," + std::to_string(k) + ",1," + std::to_string(k) + ",9" + std::to_string(k) + "\n";
  }
  text += "5,5,0,0,1,123.456\n";
  RowMatcher matcher;
  std::vector<RowMatch> matches;
  matcher.find(text, marksOf(text), matches);
  EXPECT_EQ(decoded(text, matches), text);
}

}  // namespace
}  // namespace quorvane
