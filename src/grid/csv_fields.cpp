// The field scanner by hand, not a CSV library: a 4-million-row points file
// must load in seconds, and every refused row needs its line number.
#include "grid/csv_fields.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The white space a base-10 integer conversion skips before the number.
bool isLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

}  // namespace

bool isBlankLine(std::string_view line) { return std::all_of(line.begin(), line.end(), isFieldBlank); }

std::string_view trimmedField(std::string_view field) {
  while (!field.empty() && isFieldBlank(field.front())) field.remove_prefix(1);
  while (!field.empty() && isFieldBlank(field.back())) field.remove_suffix(1);
  return field;
}

FieldStatus wholeNumberField(std::string_view field, std::int32_t& value) {
  if (field.empty()) return FieldStatus::kEmpty;
  std::size_t i = 0;
  while (i < field.size() && isLeadingSpace(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  if (i == field.size() || field[i] < '0' || field[i] > '9') return FieldStatus::kNotNumber;
  // Anything past 2^31 is out of range either way, so the magnitude stops
  // growing there: a long run of digits cannot overflow it.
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

FieldStatus realNumberField(std::string_view field, double& value) {
  if (field.empty()) return FieldStatus::kEmpty;
  while (!field.empty() && isLeadingSpace(field.front())) field.remove_prefix(1);
  while (!field.empty() && isLeadingSpace(field.back())) field.remove_suffix(1);
  // from_chars takes no '+', which a CSV writer may put before a number.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return FieldStatus::kNotNumber;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error == std::errc::result_out_of_range) return FieldStatus::kOutOfRange;
  return error == std::errc() && end == field.data() + field.size() ? FieldStatus::kOk : FieldStatus::kNotNumber;
}

std::string wholeNumberProblem(std::string_view name, FieldStatus status) {
  const std::string field(name);
  if (status == FieldStatus::kEmpty) return field + " is empty";
  if (status == FieldStatus::kOutOfRange) return field + " is outside the 32-bit integer range";
  return field + " is not a whole number";
}

std::string realNumberProblem(std::string_view name, FieldStatus status) {
  return std::string(name) + (status == FieldStatus::kEmpty ? " is empty" : " is not a number");
}

std::string shownLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  constexpr std::size_t kMaxShown = 80;
  if (line.size() > kMaxShown) return escapedText(line.substr(0, kMaxShown)) + "...";
  return escapedText(line);
}

void CsvLine::fail(const std::string& reason) const {
  throw InputError(escapedText(fileName_) + ":" + std::to_string(lineNumber_) + ": " + reason + " in \"" +
                   shownLine(line_) + "\"");
}

bool CsvLine::tryNext(std::string_view& field) {
  if (start_ > line_.size()) return false;
  const std::size_t comma = line_.find(',', start_);
  const std::size_t end = comma == std::string_view::npos ? line_.size() : comma;
  field = line_.substr(start_, end - start_);
  // Past the end when there was no comma: the line has no further field.
  start_ = comma == std::string_view::npos ? line_.size() + 1 : comma + 1;
  ++taken_;
  return true;
}

std::string_view CsvLine::next() {
  std::string_view field;
  if (!tryNext(field)) fail("expected " + std::string(expected_) + " but found " + std::to_string(taken_));
  return field;
}

std::int32_t CsvLine::nextWholeNumber(std::string_view name) {
  const std::string_view field = next();
  std::int32_t value = 0;
  const FieldStatus status = wholeNumberField(field, value);
  if (status != FieldStatus::kOk) fail(wholeNumberProblem(name, status));
  return value;
}

std::vector<std::string> splitQuotedFields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  // A doubled quote inside quotes closes and reopens them, which splits the
  // line the same way.
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  for (std::string& field : fields) field = std::string(trimmedField(field));
  return fields;
}

std::string quotedField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace quorvane
