// Points file parsing: a hand-written field scanner, since a 4-million-row file
// must load in seconds and every rejected row needs its line number.
#include "grid/points_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "grid/cell.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

constexpr const char* kFieldNames[3] = {"x", "y", "t"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The white space a base-10 integer conversion skips before the number.
bool isLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

bool isBlankLine(std::string_view line) { return std::all_of(line.begin(), line.end(), isBlank); }

enum class FieldStatus { kOk, kNoDigits, kOutOfRange };

// Converts one field the way the usual string-to-integer conversion does:
// leading white space, an optional sign, then at least one digit; anything
// after the digits is ignored.
FieldStatus parseField(std::string_view field, std::int32_t& value) {
  std::size_t i = 0;
  while (i < field.size() && isLeadingSpace(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  if (i == field.size() || field[i] < '0' || field[i] > '9') return FieldStatus::kNoDigits;
  // Accumulate the magnitude; anything past 2^31 is out of range either way,
  // so stop growing there to avoid overflow on long digit runs.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    magnitude = std::min(magnitude * 10 + (field[i] - '0'), kLimit + 1);
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < std::numeric_limits<std::int32_t>::min() ||
      signedValue > std::numeric_limits<std::int32_t>::max()) {
    return FieldStatus::kOutOfRange;
  }
  value = static_cast<std::int32_t>(signedValue);
  return FieldStatus::kOk;
}

// The offending line as the user will see it: no line end, not endless.
std::string shownText(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  constexpr std::size_t kMaxShown = 80;
  if (line.size() > kMaxShown) return escapedText(line.substr(0, kMaxShown)) + "...";
  return escapedText(line);
}

[[noreturn]] void throwRowError(const std::string& fileName, std::size_t lineNumber, const std::string& reason,
                                std::string_view line) {
  throw InputError(escapedText(fileName) + ":" + std::to_string(lineNumber) + ": " + reason + " in \"" +
                   shownText(line) + "\"");
}

// Reads the first `fieldCount` fields (x,y or x,y,t) of a data line.
PointRow parseRow(std::string_view line, const std::string& fileName, std::size_t lineNumber, int fieldCount = 3) {
  std::int32_t values[3] = {0, 0, 0};
  std::size_t fieldStart = 0;
  for (int f = 0; f < fieldCount; ++f) {
    if (fieldStart > line.size()) {
      throwRowError(
          fileName, lineNumber,
          (fieldCount == 3 ? "expected three fields x,y,t but found " : "expected two fields x,y but found ") +
              std::to_string(f),
          line);
    }
    const std::size_t comma = line.find(',', fieldStart);
    const std::size_t fieldEnd = comma == std::string_view::npos ? line.size() : comma;
    const std::string_view field = line.substr(fieldStart, fieldEnd - fieldStart);
    switch (parseField(field, values[f])) {
      case FieldStatus::kOk:
        break;
      case FieldStatus::kNoDigits:
        throwRowError(fileName, lineNumber,
                      std::string(kFieldNames[f]) + (field.empty() ? " is empty" : " is not a whole number"), line);
      case FieldStatus::kOutOfRange:
        throwRowError(fileName, lineNumber, std::string(kFieldNames[f]) + " is outside the 32-bit integer range", line);
    }
    // Past the end when there was no comma: the next field is missing.
    fieldStart = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
  }
  return PointRow{Point{values[0], values[1]}, values[2]};
}

// Whether `field` is a whole number with nothing else but blanks around it.
bool isPlainNumber(std::string_view field) {
  while (!field.empty() && isBlank(field.front())) field.remove_prefix(1);
  while (!field.empty() && isBlank(field.back())) field.remove_suffix(1);
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) field.remove_prefix(1);
  return !field.empty() && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The third field as a decimal number under a convention other than plain:
// blanks around it, nothing after it. "nan" (any case) is rock.
bool parseRealField(std::string_view field, double& value) {
  while (!field.empty() && isLeadingSpace(field.front())) field.remove_prefix(1);
  while (!field.empty() && isLeadingSpace(field.back())) field.remove_suffix(1);
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return false;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size();
}

// A data line read with t as a real number, stored as its folded flow.
PointRow parseRealRow(std::string_view line, const std::string& fileName, std::size_t lineNumber,
                      AngleConvention angles) {
  PointRow row = parseRow(line, fileName, lineNumber, 2);
  const std::size_t first = line.find(',');
  const std::size_t second = line.find(',', first + 1);
  if (second == std::string_view::npos)
    throwRowError(fileName, lineNumber, "expected three fields x,y,t but found 2", line);
  const std::size_t third = line.find(',', second + 1);
  const std::string_view field = line.substr(second + 1, third == std::string_view::npos ? third : third - second - 1);
  double value = 0;
  if (!parseRealField(field, value)) {
    throwRowError(fileName, lineNumber,
                  std::string("t is ") + (field.empty() ? "empty" : "not a number") + " (--angles " +
                      std::string(angleConventionName(angles)) + ")",
                  line);
  }
  row.value = foldedFlowOf(value, angles);
  return row;
}

}  // namespace

bool startsLikePointsText(std::string_view head, bool whole) {
  if (head.find('\0') != std::string_view::npos) return false;
  std::size_t pos = head.find('\n');
  while (pos != std::string_view::npos) {
    const std::size_t start = pos + 1;
    pos = head.find('\n', start);
    if (pos == std::string_view::npos && !whole) return false;  // the row goes on past the head
    const std::string_view line = head.substr(start, pos == std::string_view::npos ? pos : pos - start);
    if (isBlankLine(line)) continue;
    const std::size_t first = line.find(',');
    const std::size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
    if (second == std::string_view::npos || line.find(',', second + 1) != std::string_view::npos) return false;
    return isPlainNumber(line.substr(0, first)) && isPlainNumber(line.substr(first + 1, second - first - 1)) &&
           isPlainNumber(line.substr(second + 1));
  }
  return false;
}

namespace {

// Calls visit(line, lineNumber) for every data line: not the header, not blank.
template <typename Visit>
void forEachDataLine(std::string_view text, Visit&& visit) {
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t newline = text.find('\n', pos);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (lineNumber == 1 || isBlankLine(line)) continue;  // the header, or nothing
    visit(line, lineNumber);
  }
}

// Whether a row of a list has a third field that reads as the blocked value,
// as a points file's t does: a points file named as a list then lists its
// open points only. Any other third field, a name say, is not looked at.
bool marksBlocked(std::string_view line) {
  const std::size_t first = line.find(',');
  const std::size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  std::int32_t value = 0;
  return parseField(line.substr(second + 1, line.find(',', second + 1) - second - 1), value) == FieldStatus::kOk &&
         value == kBlockedCell;
}

}  // namespace

PointsFile parsePointsText(std::string_view text, const std::string& fileName, AngleConvention angles) {
  PointsFile result;
  result.angles = angles;
  result.rows.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  forEachDataLine(text, [&](std::string_view line, std::size_t lineNumber) {
    const PointRow row = angles == AngleConvention::kPlain ? parseRow(line, fileName, lineNumber)
                                                           : parseRealRow(line, fileName, lineNumber, angles);
    result.maxX = std::max(result.maxX, row.position.x);
    result.maxY = std::max(result.maxY, row.position.y);
    result.rows.push_back(row);
  });
  return result;
}

std::vector<ListedPoint> parsePointListText(std::string_view text, const std::string& fileName) {
  std::vector<ListedPoint> points;
  forEachDataLine(text, [&](std::string_view line, std::size_t lineNumber) {
    const Point position = parseRow(line, fileName, lineNumber, 2).position;
    if (!marksBlocked(line)) points.push_back(ListedPoint{position, lineNumber});
  });
  return points;
}

}  // namespace quorvane
