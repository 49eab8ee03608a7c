// Step prices as text: WITH,ACROSS,AGAINST, the three axis prices, as the
// command line takes them and the run state and shard manifests keep them;
// and the plain decimal numbers that the prices and cut-off costs are written in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "search/step_price.hpp"

namespace quorvane {

// What reading WITH,ACROSS,AGAINST gave: the prices, or why there are none,
// as one line that names the faulty part and shows what was given.
struct PricesReading {
  std::optional<StepPrices> prices;
  std::string problem;
};

// A plain decimal number: digits, then optionally a point and more digits
// ("2", "2.5", "1600"). Anything else, a sign, a blank, an exponent, a
// hexadecimal number, "inf" or "nan", gives nullopt. A number beyond the
// range of a double reads as infinity (or, far below 1, as 0), for the
// caller's bounds to refuse.
std::optional<double> readPlainDecimal(std::string_view text);

// Exactly three comma-separated plain decimal numbers (readPlainDecimal),
// each positive and finite (StepPrices::acceptsAxisPrice).
PricesReading readPrices(std::string_view text);

// "above 0 (and within a double's range)": the bound of every axis price.
std::string priceBoundsText();

// Whether a speed is one the searches take: positive and finite, with its
// reciprocal, its axis price, finite too.
bool acceptsSpeed(double speed);

// WITH,ACROSS,AGAINST as speeds in metres per second (--speeds), read as
// readPrices reads prices, each also with its reciprocal finite: the prices
// of seconds per metre, 1 / WITH, 1 / ACROSS and 1 / AGAINST, each the
// double nearest the quotient.
PricesReading readSpeeds(std::string_view text);

// The bound of every speed.
std::string speedBoundsText();

// A cost value as the command line takes it where a run may price time:
// a number and a unit, s, min or h ("90s", "30min", "1.5h"), reads as its
// seconds (timed); text that is a number with some other letters after it
// ("30m", "2days") has a problem; anything else is no time, for the
// option's own reading.
struct TimeReading {
  bool timed = false;
  double seconds = 0;
  std::string problem;
};
TimeReading readTimeText(std::string_view text);

// The three axis prices, each in the shortest text that reads back as the
// same double: "1,2.8284271247461903,1599.9999999999998" for the standard ones.
std::string pricesText(const StepPrices& prices);

}  // namespace quorvane
