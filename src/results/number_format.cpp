// Row formatting. Most of a run's time can go into turning doubles into
// text, so the usual general-format case has a fast path of its own; it
// defers to std::to_chars whenever it cannot be sure of the last digit.
#include "results/number_format.hpp"

#include <charconv>
#include <cmath>

namespace quorvane {
namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
constexpr std::uint64_t kIntegerPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                                 100000, 1000000, 10000000, 100000000, 1000000000};
// The fast path serves up to this many digits: the scaled value stays below
// 10^9, where its rounding error (< 2^-53 relative) is far below kTieMargin.
constexpr int kFastDigits = 9;
constexpr double kTieMargin = 1e-6;

// Writes `count` digits of `m` (with leading zeros) at `out`.
void writeDigits(char* out, std::uint64_t m, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + m % 10);
    m /= 10;
  }
}

// printf("%.*g") for positive values from 1e-4 up, without building the
// exact decimal expansion: scale to `digits` integer digits, round, and give
// up (return nullptr) when the scaled value is too near a rounding tie for
// the double arithmetic to decide it.
char* formatGeneralFast(char* out, double value, int digits) {
  if (!(value >= 1e-4 && value < 1e18)) return nullptr;
  int exponent = 0;  // value ~ 10^exponent
  if (value >= 1.0) {
    while (exponent < 18 && value >= kPowersOfTen[exponent + 1]) ++exponent;
  } else {
    int k = 1;
    while (k < 4 && value * kPowersOfTen[k] < 1.0) ++k;
    exponent = -k;
  }
  const int shift = digits - 1 - exponent;  // value * 10^shift has `digits` integer digits
  if (shift > 18 || shift < -18) return nullptr;
  const double scaled = shift >= 0 ? value * kPowersOfTen[shift] : value / kPowersOfTen[-shift];
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) < kTieMargin) return nullptr;
  std::uint64_t m = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  if (m == kIntegerPowersOfTen[digits]) {  // 9.999996 -> 10.0000
    m = kIntegerPowersOfTen[digits - 1];
    ++exponent;
  }
  if (m < kIntegerPowersOfTen[digits - 1] || m >= kIntegerPowersOfTen[digits]) return nullptr;

  char text[kFastDigits];
  writeDigits(text, m, digits);
  int significant = digits;  // trailing zeros are not written
  while (significant > 1 && text[significant - 1] == '0') --significant;

  if (exponent >= digits) {  // exponent notation: d.ddde+XX
    *out++ = text[0];
    if (significant > 1) {
      *out++ = '.';
      for (int i = 1; i < significant; ++i) *out++ = text[i];
    }
    *out++ = 'e';
    *out++ = '+';
    if (exponent < 10) *out++ = '0';
    return std::to_chars(out, out + 3, exponent).ptr;
  }
  if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i) *out++ = text[i];
    if (significant > exponent + 1) {
      *out++ = '.';
      for (int i = exponent + 1; i < significant; ++i) *out++ = text[i];
    }
    return out;
  }
  *out++ = '0';
  *out++ = '.';
  for (int i = -1; i > exponent; --i) *out++ = '0';
  for (int i = 0; i < significant; ++i) *out++ = text[i];
  return out;
}

}  // namespace

char* formatDouble(char* out, double value, Precision precision) {
  constexpr int kRoom = 32;
  if (precision.digits == kShortestDigits) return std::to_chars(out, out + kRoom, value).ptr;
  if (precision.digits <= kFastDigits) {
    char* start = out;
    if (value == 0.0 && !std::signbit(value)) {
      *out = '0';
      return out + 1;
    }
    if (value < 0.0) *out++ = '-';
    if (char* end = formatGeneralFast(out, std::fabs(value), precision.digits)) return end;
    out = start;
  }
  return std::to_chars(out, out + kRoom, value, std::chars_format::general, precision.digits).ptr;
}

}  // namespace quorvane
