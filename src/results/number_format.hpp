// Numbers as the results file writes them, with std::to_chars: no locale, no allocation.
#pragma once

#include <cstdint>

namespace quorvane {

// Significant digits for the two doubles of a row. kShortestDigits asks for
// the shortest text that reads back as the same double.
struct Precision {
  int digits = 6;
};
inline constexpr int kShortestDigits = 0;

// Writes `value` at `out` in general notation with `precision` significant
// digits, as a stream or printf("%.6g") would: 1599.9999999999998 -> "1600",
// 2.8284271247461903 -> "2.82843", -1.0 -> "-1", 1e6 -> "1e+06".
// Returns the end of the text; `out` needs 32 bytes.
char* formatDouble(char* out, double value, Precision precision);

}  // namespace quorvane
