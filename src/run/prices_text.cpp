// Reading and writing WITH,ACROSS,AGAINST.
#include "run/prices_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace quorvane {
namespace {

// Reading runs in two stages: readPrices cuts the text at its commas, then passes each field
// through readPlainDecimal and the bounds of StepPrices, and the first field to fail ends it with
// a message. digitsAt and isDigit settle the shape of a number before std::from_chars turns it
// into a value. pricesText goes the other way and writes the axis prices in the order readPrices
// expects.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits at the front of `text`.
std::size_t digitsAt(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && isDigit(text[count])) ++count;
  return count;
}

// The shortest plain decimal that reads back as `price`, however far from 1
// it lies (an exponent would not read back as a price): the digits of
// shortestText, which takes this form from 1e-4 up to 1e15.
std::string plainPriceText(double price) {
  char buffer[std::numeric_limits<double>::max_exponent10 - std::numeric_limits<double>::min_exponent10 + 64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// WITH,ACROSS,AGAINST as three plain decimal numbers, each of which
// `accepts` (else the problem says it must be a number `bounds`).
struct AxisReading {
  std::array<double, 3> axis{};
  std::string problem;
};

AxisReading readAxisValues(std::string_view text, bool (*accepts)(double), const std::string& bounds) {
  constexpr std::array<const char*, 3> kNames = {"WITH", "ACROSS", "AGAINST"};
  std::array<std::string_view, 3> fields;
  std::string_view rest = text;
  std::size_t count = 0;
  for (bool more = true; more; ++count) {
    const std::size_t comma = rest.find(',');
    more = comma != std::string_view::npos;
    if (count < fields.size()) fields[count] = rest.substr(0, comma);
    if (more) rest.remove_prefix(comma + 1);
  }
  AxisReading reading;
  if (count != fields.size()) {
    reading.problem = "expected WITH,ACROSS,AGAINST, three numbers separated by commas, got " +
                      (text.empty() ? std::string("nothing") : std::string(text));
    return reading;
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::optional<double> value = readPlainDecimal(fields[k]);
    const std::string given = fields[k].empty() ? std::string("nothing") : std::string(fields[k]);
    if (!value) {
      reading.problem = std::string(kNames[k]) + " must be a plain decimal number (such as 2.5), got " + given;
      return reading;
    }
    if (!accepts(*value)) {
      reading.problem = std::string(kNames[k]) + " must be a number " + bounds + ", got " + given;
      return reading;
    }
    reading.axis[k] = *value;
  }
  return reading;
}

}  // namespace

std::optional<double> readPlainDecimal(std::string_view text) {
  const std::size_t whole = digitsAt(text);
  if (whole == 0) return std::nullopt;
  // This test keeps whole + 1 within the text, since substr throws past the end. For "2.5" whole
  // is 1 and the fraction is "5"; for "2." the fraction is empty and the text is refused.
  if (whole < text.size()) {
    // Only a point with digits after it, and nothing after those.
    const std::string_view fraction = text.substr(whole + 1);
    if (text[whole] != '.' || fraction.empty() || digitsAt(fraction) != fraction.size()) return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error == std::errc::result_out_of_range) {
    // Beyond a double either way: so large that no bound admits it, or so
    // close to 0 that it is 0.
    const bool large = text.substr(0, whole).find_first_not_of('0') != std::string_view::npos;
    // A 1 followed by 400 zeros gives infinity; "0." followed by 400 zeros and a 1 gives 0.
    return large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

PricesReading readPrices(std::string_view text) {
  const AxisReading read = readAxisValues(text, &StepPrices::acceptsAxisPrice, priceBoundsText());
  if (!read.problem.empty()) return {std::nullopt, read.problem};
  return {StepPrices::fromAxis(read.axis[0], read.axis[1], read.axis[2]), {}};
}

bool acceptsSpeed(double speed) {
  return StepPrices::acceptsAxisPrice(speed) && StepPrices::acceptsAxisPrice(1 / speed);
}

PricesReading readSpeeds(std::string_view text) {
  const AxisReading read = readAxisValues(text, &acceptsSpeed, speedBoundsText());
  if (!read.problem.empty()) return {std::nullopt, read.problem};
  return {StepPrices::fromAxis(1 / read.axis[0], 1 / read.axis[1], 1 / read.axis[2]), {}};
}

std::string priceBoundsText() { return "above 0 (and within a double's range)"; }

TimeReading readTimeText(std::string_view text) {
  const std::size_t letters = text.find_last_not_of("abcdefghijklmnopqrstuvwxyz");
  if (letters == std::string_view::npos || letters + 1 == text.size()) return {};
  const char last = text[letters];
  if (!isDigit(last) && last != '.') return {};  // "inf", "-nan": no number before the letters
  const std::string_view number = text.substr(0, letters + 1);
  const std::string_view unit = text.substr(letters + 1);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  const double scale = unit == "s" ? 1.0 : unit == "min" ? 60.0 : unit == "h" ? 3600.0 : 0.0;
  TimeReading reading;
  if (error != std::errc() || end != number.data() + number.size() || scale == 0 || !std::isfinite(value * scale)) {
    reading.problem =
        "expected a cost, or a time in s, min or h (such as 90s, 30min or 1.5h), got " + std::string(text);
    return reading;
  }
  reading.timed = true;
  reading.seconds = value * scale;
  return reading;
}

std::string speedBoundsText() { return "above 0 (and, with its reciprocal, within a double's range)"; }

std::string pricesText(const StepPrices& prices) {
  return plainPriceText(prices.axis(StepClass::kAlong)) + "," + plainPriceText(prices.axis(StepClass::kAcross)) + "," +
         plainPriceText(prices.axis(StepClass::kAgainst));
}

}  // namespace quorvane
