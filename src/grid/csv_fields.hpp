// The one field scanner of every CSV the tool reads (the points file, lists
// of points, map points, a friction): data lines, fields split at commas and
// trimmed, whole and real numbers converted, and a bad row's one-line message;
// and a name quoted as a field of a table the tool writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The blanks a field or a line may hold around its text (CRLF files read the
// same as LF files).
inline bool isFieldBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isBlankLine(std::string_view line);
// `field` without the blanks around it.
std::string_view trimmedField(std::string_view field);

// Calls visit(line, lineNumber) for every data line of `text`: not the first
// line (a header), not a blank line. Lines are numbered from 1.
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
    if (lineNumber == 1 || isBlankLine(line)) continue;
    visit(line, lineNumber);
  }
}

enum class FieldStatus { kOk, kEmpty, kNotNumber, kOutOfRange };

// A whole number read the way C's base-10 integer conversion reads one:
// leading white space and a sign, then at least one digit; text after the
// digits is ignored. kOutOfRange outside the 32-bit range.
FieldStatus wholeNumberField(std::string_view field, std::int32_t& value);
// A real number: white space around it and a leading '+' allowed, nothing
// else after it ("nan" and "inf" read as such; the caller refuses them).
FieldStatus realNumberField(std::string_view field, double& value);

// The reason a field named `name` was refused, as messages give it:
// "x is empty", "x is not a whole number", "x is outside the 32-bit integer
// range"; for a real number "f is not a number".
std::string wholeNumberProblem(std::string_view name, FieldStatus status);
std::string realNumberProblem(std::string_view name, FieldStatus status);

// A data line as messages show it: no line end, escaped, at most 80 bytes.
std::string shownLine(std::string_view line);

// The fields of one data line, taken in order; every refusal names the file,
// the line and its text: `file:7: y is not a whole number in "5,x,45"`.
class CsvLine {
 public:
  // `expected` words the fields a row needs, for a short row's message:
  // "three fields x,y,t" gives "expected three fields x,y,t but found 2".
  CsvLine(std::string_view line, std::string_view fileName, std::size_t lineNumber, std::string_view expected)
      : line_(line), fileName_(fileName), lineNumber_(lineNumber), expected_(expected) {}

  // The next field as it stands, blanks and all; refused when the line has
  // no more (a field ends at a comma or at the end of the line).
  std::string_view next();
  // The next field, if the line has one, without refusing.
  bool tryNext(std::string_view& field);
  std::int32_t nextWholeNumber(std::string_view name);

  [[noreturn]] void fail(const std::string& reason) const;

 private:
  std::string_view line_;
  std::string_view fileName_;  // the caller's, which outlives the line
  std::size_t lineNumber_;
  std::string_view expected_;
  std::size_t start_ = 0;  // past the end once the last field is taken
  int taken_ = 0;
};

// The fields of a line that may quote them (a list of map points, which
// labels its rows): commas inside double quotes separate nothing and the
// quotes are dropped; each field trimmed. A points file's fields are never
// quoted: its readers take CsvLine.
std::vector<std::string> splitQuotedFields(std::string_view line);

// The other way, for a table the tool writes: `text` as a CSV field, in
// double quotes with its quotes doubled when it holds a comma, a quote or a
// line break (as splitQuotedFields reads it back).
std::string quotedField(std::string_view text);

}  // namespace quorvane
