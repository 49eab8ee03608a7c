// Reading and writing WITH,ACROSS,AGAINST.
#include "run/prices_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace quorvane {
namespace {

std::string shortestText(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// One field as a price, or nullopt when it is not a number within the bounds.
std::optional<double> priceIn(std::string_view field) {
  double value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  if (!std::isfinite(value) || !StepPrices::acceptsAxisPrice(value)) return std::nullopt;
  return value;
}

}  // namespace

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
    const std::optional<double> price = priceIn(fields[k]);
    if (!price) {
      return {std::nullopt, std::string(kNames[k]) + " must be a number " + priceBoundsText() + ", got " +
                                (fields[k].empty() ? std::string("nothing") : std::string(fields[k]))};
    }
    axis[k] = *price;
  }
  return {StepPrices::fromAxis(axis[0], axis[1], axis[2]), {}};
}

std::string priceBoundsText() {
  return "from " + shortestText(StepPrices::kLeastAxisPrice) + " to " + shortestText(StepPrices::kDearestAxisPrice);
}

std::string pricesText(const StepPrices& prices) {
  return shortestText(prices.axis(StepClass::kAlong)) + "," + shortestText(prices.axis(StepClass::kAcross)) + "," +
         shortestText(prices.axis(StepClass::kAgainst));
}

}  // namespace quorvane
