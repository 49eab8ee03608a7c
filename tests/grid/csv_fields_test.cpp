// The one field scanner: number fields as C's conversions read them, the
// fields of a line, and the one-line refusals every CSV reader gives.
#include "grid/csv_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "system/error_types.hpp"

namespace quorvane {
namespace {

// The number is read from the front of the field: leading blanks and a sign are taken, and
// whatever follows the digits is ignored, so "45.0" gives 45 and "12 apples" gives 12. A field
// with no characters is kEmpty, while one holding only a blank is kNotNumber.
TEST(CsvFields, WholeNumbersReadAsCsIntegerConversionReadsThem) {
  struct Case {
    const char* field;
    FieldStatus status;
    std::int32_t value;
  };
  // Both 32-bit limits must pass and 2147483648, one above the top, must not. The lowest value is
  // spelled -2147483647 - 1 because 2147483648 by itself does not fit a 32-bit int.
  const Case cases[] = {
      {"42", FieldStatus::kOk, 42},
      {"  -7", FieldStatus::kOk, -7},
      {"\t+5", FieldStatus::kOk, 5},
      {"45.0", FieldStatus::kOk, 45},
      {"12 apples", FieldStatus::kOk, 12},
      {"2147483647", FieldStatus::kOk, 2147483647},
      {"-2147483648", FieldStatus::kOk, -2147483647 - 1},
      {"2147483648", FieldStatus::kOutOfRange, 0},
      {"-99999999999999999999999", FieldStatus::kOutOfRange, 0},
      {"", FieldStatus::kEmpty, 0},
      {" ", FieldStatus::kNotNumber, 0},
      {"x", FieldStatus::kNotNumber, 0},
      {"- 3", FieldStatus::kNotNumber, 0},
      {".5", FieldStatus::kNotNumber, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = 0;
    EXPECT_EQ(wholeNumberField(c.field, value), c.status) << '"' << c.field << '"';
    // The value in a refused row is only filler, so nothing is checked about what a refusal leaves
    // in the output.
    if (c.status == FieldStatus::kOk) {
      EXPECT_EQ(value, c.value) << c.field;
    }
  }
}

// Stricter than the whole-number reading: "2.5 m" is refused where "12 apples" passes. A trailing
// \r counts as a blank, so the last field of a CRLF line still reads.
TEST(CsvFields, RealNumbersTakeBlanksAroundThemAndNothingAfter) {
  struct Case {
    const char* field;
    FieldStatus status;
    double value;
  };
  const Case cases[] = {
      {"2.5", FieldStatus::kOk, 2.5},        {" +1e3\r", FieldStatus::kOk, 1000},
      {"-0.25 ", FieldStatus::kOk, -0.25},   {"", FieldStatus::kEmpty, 0},
      {"  ", FieldStatus::kNotNumber, 0},    {"2.5 m", FieldStatus::kNotNumber, 0},
      {"heavy", FieldStatus::kNotNumber, 0}, {"1e999", FieldStatus::kOutOfRange, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(realNumberField(c.field, value), c.status) << '"' << c.field << '"';
    if (c.status == FieldStatus::kOk) {
      EXPECT_EQ(value, c.value) << c.field;
    }
  }
  // NaN is kept out of the table because it never equals itself, so EXPECT_EQ on the value would
  // fail.
  double value = 0;
  ASSERT_EQ(realNumberField("NaN", value), FieldStatus::kOk);
  EXPECT_TRUE(std::isnan(value));
}

TEST(CsvFields, DataLinesSkipTheHeaderAndBlankLines) {
  std::vector<std::pair<std::string, std::size_t>> seen;
  forEachDataLine("x,y\r\n1,2\r\n \t\r\n\n3,4",
                  [&](std::string_view line, std::size_t number) { seen.emplace_back(std::string(line), number); });
  const std::vector<std::pair<std::string, std::size_t>> expected = {{"1,2\r", 2}, {"3,4", 5}};
  EXPECT_EQ(seen, expected);
}

// What a line's fields give, or the message refusing it.
std::string readXY(const std::string& line) {
  try {
    CsvLine fields(line, "l.csv", 7, "two fields x,y");
    const std::int32_t x = fields.nextWholeNumber("x");
    const std::int32_t y = fields.nextWholeNumber("y");
    std::string_view rest;
    // Tells a trailing empty field from none at all: "3,4," gives "3,4 +", "3,4" gives no plus.
    const bool more = fields.tryNext(rest);
    return std::to_string(x) + "," + std::to_string(y) + (more ? " +" + std::string(rest) : "");
  } catch (const InputError& error) {
    return error.what();
  }
}

TEST(CsvFields, ALineGivesItsFieldsOrOneLineNamingFileLineAndText) {
  // Quotes are not stripped here, so a quoted 3 is refused. The quoted line loses its final \r,
  // shows the escape character as \x1b, and is cut to 80 characters before the dots.
  const std::pair<std::string, std::string> cases[] = {
      {"3,4", "3,4"},
      {" 3 , 4 ,name", "3,4 +name"},
      {"3,4,", "3,4 +"},
      {"\"3\",4", "l.csv:7: x is not a whole number in \"\"3\",4\""},
      {"3", "l.csv:7: expected two fields x,y but found 1 in \"3\""},
      {"3,\r", "l.csv:7: y is not a whole number in \"3,\""},
      {",4", "l.csv:7: x is empty in \",4\""},
      {"3,99999999999", "l.csv:7: y is outside the 32-bit integer range in \"3,99999999999\""},
      {"x\x1b[2J,4", "l.csv:7: x is not a whole number in \"x\\x1b[2J,4\""},
      {std::string(100, 'a'), "l.csv:7: x is not a whole number in \"" + std::string(80, 'a') + "...\""},
  };
  for (const auto& [line, gives] : cases) EXPECT_EQ(readXY(line), gives) << line;
}

TEST(CsvFields, QuotedFieldsKeepTheirCommasAndLoseTheirQuotes) {
  // Doubled quotes inside a quoted field vanish too, rather than leaving one behind. Blanks
  // outside the quotes and the final \r are dropped, and a lone comma makes two empty fields.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a,b", {"a", "b"}},
      {" \"shaft, north\" , 7\r", {"shaft, north", "7"}},
      {"\"say \"\"hi\"\"\",1", {"say hi", "1"}},
      {",", {"", ""}},
  };
  for (const auto& [line, fields] : cases) EXPECT_EQ(splitQuotedFields(line), fields) << line;
}

}  // namespace
}  // namespace quorvane
