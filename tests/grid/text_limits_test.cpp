// The limits a text input is held to as it streams in: the same answer
// however the bytes are cut into chunks, the line a refusal names, and the
// row limit of a list on its grid.
#include "grid/text_limits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "grid/points_file.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

struct Bounded {
  const char* name;
  std::string text;
  std::uint64_t maxBytes;
  std::string refusal;  // the whole error line; empty when accepted
};

// What scanning `text` in chunks of `chunk` bytes says: empty when accepted.
std::string scanned(const Bounded& c, std::size_t chunk) {
  const TextLimits limits{"points list", 3, "more than this list may hold", c.maxBytes, "more than it may be"};
  const std::string path = "list.csv";
  TextBound bound(path, limits);
  try {
    for (std::size_t at = 0; at < c.text.size(); at += chunk) {
      bound.scan(std::string_view(c.text).substr(at, std::min(chunk, c.text.size() - at)));
    }
    bound.finish();
  } catch (const InputError& e) {
    return e.what();
  }
  return {};
}

class BoundedText : public ::testing::TestWithParam<Bounded> {};

TEST_P(BoundedText, SameAnswerHoweverTheBytesArrive) {
  const Bounded& c = GetParam();
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, c.text.size() + 1}) {
    EXPECT_EQ(scanned(c, chunk), c.refusal) << "chunks of " << chunk;
  }
}

const std::string kLongestLine(kMaxTextLineBytes, '7');
const std::string kNul("\0", 1);

INSTANTIATE_TEST_SUITE_P(
    Inputs, BoundedText,
    ::testing::Values(
        Bounded{"ThreeRows", "x,y\n1,2\n3,4\n5,6\n", 1000, ""},
        Bounded{"ThreeRowsAndNoLastLineEnd", "x,y\n1,2\n3,4\n5,6", 1000, ""},
        Bounded{"BlankLinesAndTheHeaderAreNoRows", "x,y\n\n1,2\n \t\r\n3,4\n\r\n5,6\n\n", 1000, ""},
        Bounded{"AFourthRow", "x,y\n1,2\n3,4\n5,6\n7,8\n", 1000,
                "list.csv:5: more than 3 rows, more than this list may hold"},
        Bounded{"AFourthRowWithNoLineEnd", "x,y\n1,2\n3,4\n5,6\n 7", 1000,
                "list.csv:5: more than 3 rows, more than this list may hold"},
        Bounded{"ANulByte", "x,y\n1,2\n3" + kNul + ",4\n", 1000,
                "list.csv:3: the line holds a NUL byte, which no text file does; this is not a points list"},
        Bounded{"ANulByteInTheHeader", kNul + "x,y\n1,2\n", 1000,
                "list.csv:1: the line holds a NUL byte, which no text file does; this is not a points list"},
        Bounded{"TheLongestLine", "x,y\n" + kLongestLine + "\n1,2\n", 1 << 20, ""},
        Bounded{"ALineTooLong", "x,y\n1,2\n" + kLongestLine + "7\n", 1 << 20,
                "list.csv:3: the line is longer than 65536 bytes; this is not a points list"},
        Bounded{"TheMostBytes", "x,y\n1,2\n", 8, ""},
        Bounded{"AByteTooMany", "x,y\n1,2\n\n", 8,
                "points list \"list.csv\" is larger than 8 bytes, more than it may be"}),
    [](const ::testing::TestParamInfo<Bounded>& param) { return param.param.name; });

// A list on a small grid may still repeat its cells up to the floor; on a
// grid with more cells than that, one row a cell.
TEST(PointListLimits, OneRowACellButNeverFewerThanTheFloor) {
  testing::TempDir dir;
  const std::string path = dir.file("list.csv");
  const auto writeRows = [&](std::uint64_t rows) {
    std::string text = "x,y\n";
    for (std::uint64_t i = 0; i < rows; ++i) text += "1,1\n";
    testing::writeFile(path, text);
  };
  writeRows(kLeastListRowsLimit);
  EXPECT_NO_THROW(readPointListText(path, nullptr, 600));
  writeRows(kLeastListRowsLimit + 1);
  try {
    readPointListText(path, nullptr, 600);
    ADD_FAILURE() << "a list of more rows than the floor was read";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), path +
                                         ":65538: more than 65536 rows, more than a points list on a grid of 600 "
                                         "cells may hold");
  }
  EXPECT_NO_THROW(readPointListText(path, nullptr, kLeastListRowsLimit + 1));
}

}  // namespace
}  // namespace quorvane
