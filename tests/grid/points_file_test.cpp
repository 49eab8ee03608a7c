// The points reader: what it accepts, how it reads it, and the line it names when it refuses.
#include "grid/points_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Runs the points reader over small texts and compares the parsed rows, the two maxima or the
// exact refusal message. The entries of the two tables become separate test cases, named by their
// first field. Their texts go straight to parsePointsText, while the ReadPointsFile tests go
// through a path, for failed opens, the size limit and long input. The last test covers the probe
// that judges a file by its head alone.
struct Accepted {
  const char* name;
  const char* text;
  std::vector<PointRow> rows;
  std::int32_t maxX;
  std::int32_t maxY;
};

class AcceptedFiles : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedFiles, ReadAsWritten) {
  const Accepted& c = GetParam();
  const PointsFile points = parsePointsText(c.text, "points.csv");
  EXPECT_EQ(points.rows, c.rows);
  EXPECT_EQ(points.maxX, c.maxX);
  EXPECT_EQ(points.maxY, c.maxY);
}

// The maxima never drop below 0: a single row with x = -2 leaves maxX at 0, and so does a file
// without rows. A number ends at the first character that is not a digit, so 45.0 reads as 45 and
// 12abc as 12. Blank lines are skipped wherever they stand, but the first line is dropped even
// when it holds three good numbers.
INSTANTIATE_TEST_SUITE_P(
    Reader, AcceptedFiles,
    ::testing::Values(
        Accepted{"TwoRows", "x,y,t\n0,0,90\n2,1,0\n", {{{0, 0}, 90}, {{2, 1}, 0}}, 2, 1},
        Accepted{"NoFinalNewline", "x,y,t\n0,0,90\n2,1,0", {{{0, 0}, 90}, {{2, 1}, 0}}, 2, 1},
        Accepted{"CrLf", "x,y,t\r\n0,0,90\r\n2,1,0\r\n", {{{0, 0}, 90}, {{2, 1}, 0}}, 2, 1},
        Accepted{"BlankLinesAnywhere", "x,y,t\n\n0,0,90\n  \t\n\r\n2,1,0\n\n", {{{0, 0}, 90}, {{2, 1}, 0}}, 2, 1},
        Accepted{"TextAfterDigitsIgnored", "h\n1,2,45.0\n3,4,12abc\n", {{{1, 2}, 45}, {{3, 4}, 12}}, 3, 4},
        Accepted{"BlanksAndSigns", "h\n +1,\t-2, -45\n", {{{1, -2}, -45}}, 1, 0},
        Accepted{"ExtraFieldsIgnored", "h\n1,1,90,hello,7\n", {{{1, 1}, 90}}, 1, 1},
        Accepted{"NegativeXKeepsMaxX", "h\n-2,5,45\n", {{{-2, 5}, 45}}, 0, 5},
        Accepted{"Int32Limits", "h\n-2147483648,0,2147483647\n", {{{-2147483648, 0}, 2147483647}}, 0, 0},
        Accepted{"LeadingZeros", "h\n0000000000000000007,0,0\n", {{{7, 0}, 0}}, 7, 0},
        Accepted{"FirstLineIsAlwaysHeader", "5,5,90\n1,1,0\n", {{{1, 1}, 0}}, 1, 1},
        Accepted{"HeaderOnly", "x,y,t\n", {}, 0, 0}, Accepted{"Empty", "", {}, 0, 0}),
    [](const auto& instance) { return std::string(instance.param.name); });

// One text the reader must refuse. The message is compared in full, so a change of wording in the
// reader has to be made in this table too.
struct Refused {
  const char* name;
  const char* text;
  const char* message;  // the whole line the user sees
};

class RefusedFiles : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedFiles, NameFileLineAndText) {
  const Refused& c = GetParam();
  try {
    parsePointsText(c.text, "mine.csv");
    // FAIL leaves the test at once, so a text that is accepted cannot pass merely because nothing
    // was thrown. An exception of another type is not caught below, and gtest reports it as a
    // failure.
    FAIL() << "accepted " << c.text;
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, RefusedFiles,
    ::testing::Values(Refused{"TwoFields", "h\n0,0,0\n5,6\n",
                              "mine.csv:3: expected three fields x,y,t but found 2 in \"5,6\""},
                      Refused{"OneField", "h\n5\n", "mine.csv:2: expected three fields x,y,t but found 1 in \"5\""},
                      Refused{"TrailingComma", "h\n5,6,\n", "mine.csv:2: t is empty in \"5,6,\""},
                      Refused{"EmptyFirstField", "h\n,6,7\r\n", "mine.csv:2: x is empty in \",6,7\""},
                      Refused{"NoDigits", "h\n\n1,abc,3\n", "mine.csv:3: y is not a whole number in \"1,abc,3\""},
                      Refused{"SignOnly", "h\n1,2,-\n", "mine.csv:2: t is not a whole number in \"1,2,-\""},
                      Refused{"TooLarge", "h\n2147483648,0,0\n",
                              "mine.csv:2: x is outside the 32-bit integer range in \"2147483648,0,0\""},
                      Refused{"TooSmall", "h\n0,-2147483649,0\n",
                              "mine.csv:2: y is outside the 32-bit integer range in \"0,-2147483649,0\""},
                      Refused{"HugeDigitRun", "h\n0,0,99999999999999999999999\n",
                              "mine.csv:2: t is outside the 32-bit integer range in \"0,0,99999999999999999999999\""}),
    [](const auto& instance) { return std::string(instance.param.name); });

// The end of the message is the system's own text for a missing file, so the cause of the failed
// open has to reach the user.
TEST(ReadPointsFile, MissingFileNamesPathAndReason) {
  testing::TempDir dir;
  const std::string path = dir.file("absent.csv");
  try {
    readPointsFile(path);
    FAIL();
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open points file \"" + path + "\": No such file or directory");
  }
}

TEST(ReadPointsFile, EmptyPathIsRefused) { EXPECT_THROW(readPointsFile(""), InputError); }

// Two short rows are enough to ask for a huge rectangle: x from 0 to 1000000 and y from 0 to 1000
// make 1000001 * 1001 = 1001001001 cells. The comma in the search for "1000," keeps a longer
// number from matching.
TEST(ReadPointsFile, RectangleTooLargeIsRefusedBeforeAnyFill) {
  testing::TempDir dir;
  const std::string path = dir.file("typo.csv");
  testing::writeFile(path, "x,y,t\n0,0,0\n1000000,1000,0\n");
  try {
    readPointsFile(path);
    FAIL();
  } catch (const InputError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("largest x is 1000000"), std::string::npos) << message;
    EXPECT_NE(message.find("largest y is 1000,"), std::string::npos) << message;
    EXPECT_NE(message.find("1001001001 cells"), std::string::npos) << message;
  }
}

// The rows fill a 400 by 300 rectangle, about 1.2 MB of text. The last index, 119999, gives x =
// 119999 % 400 = 399 and y = 119999 / 400 = 299. A row lost or split in two where one chunk meets
// the next would upset the count.
TEST(ReadPointsFile, ReadsAFileLongerThanOneReadChunk) {
  testing::TempDir dir;
  const std::string path = dir.file("long.csv");
  std::string text = "x,y,t\n";
  for (int i = 0; i < 120000; ++i) text += std::to_string(i % 400) + "," + std::to_string(i / 400) + ",45\n";
  testing::writeFile(path, text);
  const PointsFile points = readPointsFile(path);
  ASSERT_EQ(points.rows.size(), 120000u);
  EXPECT_EQ(points.rows.back().position, (Point{399, 299}));
  EXPECT_EQ(points.maxX, 399);
  EXPECT_EQ(points.maxY, 299);
}

// The probe that lets a points file skip the raster library must never claim
// a file the full reader or the raster library would see otherwise.
TEST(StartsLikePointsText, ClaimsOnlyTextWhoseFirstRowIsThreePlainNumbers) {
  // The flag whole says that head is the entire file. It matters when the first row has no
  // newline: "5,2,180" is complete at the end of a file, but in a longer file the next byte could
  // be another digit. The two texts with a NUL byte give their length, 11 and 13, because a string
  // built from a plain literal would stop at that byte.
  const struct {
    std::string head;
    bool whole;
    bool claimed;
  } cases[] = {
      {"x,y,t\n0,0,90\n", true, true},
      {"x,y,t\r\n\n  \r\n -3, +4 ,180\r\n", true, true},
      {"x,y,t\n5,2,180", true, true},                    // the whole file, no final newline
      {"x,y,t\n5,2,180", false, false},                  // the row may go on past the head
      {"x,y,t\n0,0,90\n", false, true},                  // ended within the head
      {"x,y,t\n1,2,45.0\n", true, false},                // the reader takes it; the probe leaves it to the full read
      {"x,y,t\n1,2,3,name\n", true, false},              // a fourth field
      {"x,y,t\n1,2\n", true, false},                     // two fields
      {"x,y,t\n1 2 3\n", true, false},                   // GDAL's own x y z text
      {"x,y,t\n1,,3\n", true, false},                    // an empty field
      {"x,y,t\n", true, false},                          // no row yet
      {"x,y,t", true, false},                            // no second line
      {"ncols 3\nnrows 2\n", true, false},               // a text raster's header
      {"DSAA\n10 10\n", true, false},                    // another, numbers and all
      {std::string("II*\0\n1,2,3\n", 11), true, false},  // a NUL byte: binary
      {std::string("x,y,t\n1,2,3\n\0", 13), true, false},
  };
  // escapedText keeps line ends and NUL bytes readable in a failure message.
  for (const auto& c : cases) {
    EXPECT_EQ(startsLikePointsText(c.head, c.whole), c.claimed) << escapedText(c.head) << (c.whole ? " whole" : "");
  }
}

}  // namespace
}  // namespace quorvane
