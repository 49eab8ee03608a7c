// Row formatting.
#include "results/number_format.hpp"

#include <charconv>

namespace quorvane {

char* formatDouble(char* out, double value, Precision precision) {
  constexpr int kRoom = 32;
  const std::to_chars_result r =
      precision.digits == kShortestDigits
          ? std::to_chars(out, out + kRoom, value)
          : std::to_chars(out, out + kRoom, value, std::chars_format::general, precision.digits);
  return r.ptr;
}

namespace {

char* formatInt(char* out, std::int32_t value) { return std::to_chars(out, out + 11, value).ptr; }

}  // namespace

void appendRow(std::string& buffer, Point start, Point goal, double cost, double distance,
               Precision precision) {
  char row[kMaxRowLength];
  char* p = row;
  p = formatInt(p, start.x);
  *p++ = ',';
  p = formatInt(p, start.y);
  *p++ = ',';
  p = formatInt(p, goal.x);
  *p++ = ',';
  p = formatInt(p, goal.y);
  *p++ = ',';
  p = formatDouble(p, cost, precision);
  *p++ = ',';
  p = formatDouble(p, distance, precision);
  *p++ = '\n';
  buffer.append(row, p);
}

}  // namespace quorvane
