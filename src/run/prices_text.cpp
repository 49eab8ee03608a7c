// Reading and writing WITH,ACROSS,AGAINST.
#include "run/prices_text.hpp"

#include <array>
#include <charconv>
#include <limits>

namespace quorvane {
namespace {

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

}  // namespace

std::optional<double> readPlainDecimal(std::string_view text) {
  const std::size_t whole = digitsAt(text);
  if (whole == 0) return std::nullopt;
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
    return large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

PricesReading readPrices(std::string_view text) {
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
  if (count != fields.size()) {
    return {std::nullopt, "expected WITH,ACROSS,AGAINST, three numbers separated by commas, got " +
                              (text.empty() ? std::string("nothing") : std::string(text))};
  }
  std::array<double, 3> axis{};
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::optional<double> price = readPlainDecimal(fields[k]);
    const std::string given = fields[k].empty() ? std::string("nothing") : std::string(fields[k]);
    if (!price) {
      return {std::nullopt, std::string(kNames[k]) + " must be a plain decimal number (such as 2.5), got " + given};
    }
    if (!StepPrices::acceptsAxisPrice(*price)) {
      return {std::nullopt, std::string(kNames[k]) + " must be a number " + priceBoundsText() + ", got " + given};
    }
    axis[k] = *price;
  }
  return {StepPrices::fromAxis(axis[0], axis[1], axis[2]), {}};
}

std::string priceBoundsText() { return "above 0 (and within a double's range)"; }

std::string pricesText(const StepPrices& prices) {
  return plainPriceText(prices.axis(StepClass::kAlong)) + "," + plainPriceText(prices.axis(StepClass::kAcross)) + "," +
         plainPriceText(prices.axis(StepClass::kAgainst));
}

}  // namespace quorvane
