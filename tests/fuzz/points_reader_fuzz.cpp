// libFuzzer entry for the points reader. Any bytes must either parse or be
// refused with an InputError; nothing else may escape, and sanitizers watch
// for memory and undefined-behaviour faults on the way.
//
// Beyond not crashing, every input is read a second time the slow, obvious
// way (split on newlines and commas, convert each field with std::strtol) and
// the two readings must agree: the same rows, the same first bad line, and a
// rectangle that covers every listed point.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/points_file.hpp"
#include "system/error_types.hpp"

namespace {

using quorvane::PointRow;

const std::string kFileName = "fuzz.csv";

[[noreturn]] void mismatch(const std::string& what) {
  std::fprintf(stderr, "points reader disagrees with the plain reading: %s\n", what.c_str());
  std::abort();
}

// One field the way C's strtol reads it in base 10, narrowed to 32 bits.
std::optional<std::int32_t> plainField(std::string_view field) {
  const std::string copy(field);  // strtol wants a terminated string
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(copy.c_str(), &end, 10);
  if (end == copy.c_str() || errno == ERANGE) return std::nullopt;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

struct PlainReading {
  std::vector<PointRow> rows;
  std::size_t badLine = 0;  // 0 when every row was accepted
};

PlainReading plainReading(std::string_view text) {
  PlainReading reading;
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (lineNumber == 1) continue;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;

    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      if (comma == std::string_view::npos) {
        fields.push_back(line.substr(start));
        break;
      }
      fields.push_back(line.substr(start, comma - start));
      start = comma + 1;
    }
    std::optional<std::int32_t> values[3];
    for (std::size_t f = 0; f < 3 && f < fields.size(); ++f) values[f] = plainField(fields[f]);
    if (fields.size() < 3 || !values[0] || !values[1] || !values[2]) {
      reading.badLine = lineNumber;
      return reading;
    }
    reading.rows.push_back(PointRow{quorvane::Point{*values[0], *values[1]}, *values[2]});
  }
  return reading;
}

std::string rowText(const PointRow& row) {
  return std::to_string(row.position.x) + "," + std::to_string(row.position.y) + "," + std::to_string(row.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const PlainReading expected = plainReading(text);

  quorvane::PointsFile points;
  try {
    points = quorvane::parsePointsText(text, kFileName);
  } catch (const quorvane::InputError& error) {
    const std::string message = error.what();
    if (expected.badLine == 0) mismatch("refused an input read plainly as valid: " + message);
    const std::string where = kFileName + ":" + std::to_string(expected.badLine) + ": ";
    if (message.rfind(where, 0) != 0) mismatch("error \"" + message + "\" does not start with \"" + where + "\"");
    if (message.find('\n') != std::string::npos) mismatch("error message spans lines: " + message);
    return 0;
  }

  if (expected.badLine != 0) mismatch("accepted a file whose line " + std::to_string(expected.badLine) + " is bad");
  if (points.rows.size() != expected.rows.size()) {
    mismatch(std::to_string(points.rows.size()) + " rows, expected " + std::to_string(expected.rows.size()));
  }
  for (std::size_t i = 0; i < points.rows.size(); ++i) {
    if (!(points.rows[i] == expected.rows[i])) {
      mismatch("row " + std::to_string(i) + " is " + rowText(points.rows[i]) + ", expected " +
               rowText(expected.rows[i]));
    }
  }

  // The rectangle: from (0,0) to the largest coordinates listed, never below 0.
  std::int32_t maxX = 0;
  std::int32_t maxY = 0;
  for (const PointRow& row : points.rows) {
    if (row.position.x > points.maxX || row.position.y > points.maxY) {
      mismatch("row " + rowText(row) + " lies outside the rectangle to " + std::to_string(points.maxX) + "," +
               std::to_string(points.maxY));
    }
    maxX = std::max(maxX, row.position.x);
    maxY = std::max(maxY, row.position.y);
  }
  if (points.maxX != maxX || points.maxY != maxY) {
    mismatch("rectangle to " + std::to_string(points.maxX) + "," + std::to_string(points.maxY) + ", expected " +
             std::to_string(maxX) + "," + std::to_string(maxY));
  }
  return 0;
}
