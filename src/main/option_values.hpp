// The values the command line accepts, parsed and checked in one place:
// points, shards, precisions, step prices, picture and route-line names, and
// the CLI11 validators that turn a bad one into a usage error.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "grid/point.hpp"
#include "results/number_format.hpp"
#include "run/grid_reading.hpp"
#include "run/point_text.hpp"
#include "run/prices_text.hpp"

namespace quorvane {

// "X,Y" with two whole numbers; nullopt for anything else.
std::optional<Point> parsePoint(const std::string& text);
// Adds --coords cells|map to a command whose endpoint options take X,Y
// points, its value kept in `form`; the form it names.
CLI::Option* addCoordsOption(CLI::App& command, std::string& form);
// Adds an endpoint option `name` that may be repeated, each value an X,Y
// point or a file of points (kEndpointText), kept in `values`.
CLI::Option* addEndpointsOption(CLI::App& command, const std::string& name, std::vector<std::string>& values,
                                const std::string& help);
PointForm pointFormFrom(const std::string& form);
// "6" or "full"; only for text that kPrecisionText accepted.
Precision precisionFrom(const std::string& text);

// --prices and --speeds as given (empty when not), and the first cost value
// given as a time ("--max-cost 30min"), which only a timed run takes.
struct PriceTexts {
  std::string prices;
  std::string speeds;
  std::string timeGiven;

  bool timed() const { return !speeds.empty(); }
};

// Adds --prices and --speeds, which exclude each other, to a command that
// prices steps, their text kept in `texts`; returns --prices.
CLI::Option* addPricesOption(CLI::App& command, PriceTexts& texts);
// The prices the texts name: --speeds' seconds per metre, --prices', or the
// standard ones. Only for text that the options accepted.
StepPrices pricesFrom(const PriceTexts& texts);
// Lets the cost value `option` (--max-cost C and the like) be given as a time,
// 90s, 30min or 1.5h, read as its seconds, noted in `texts.timeGiven`.
CLI::Option* allowTimeUnits(CLI::Option* option, PriceTexts& texts);

// --angles, --friction, --barriers, --elevation, --slope-factors,
// --no-corner-cutting, --cell-size and --origin: how a command reads its grid.
struct GridOptions {
  std::string angles = "plain";
  std::string friction;
  std::vector<std::string> barriers;
  // --elevation and --slope-factors; empty when not given.
  std::string elevation;
  std::string slopeFactors;
  bool noCornerCutting = false;
  // --cell-size S and --origin X0,Y0 as given; empty when not.
  std::string cellSize;
  std::string origin;
};
void addGridOptions(CLI::App& command, GridOptions& options);
// What the options name, with the run's prices (which bound a friction), and
// whether they price time, and where the note on plain angles goes. Throws
// UsageError for a cost given as a time on a run that does not price time.
GridReading gridReadingFrom(const GridOptions& options, const PriceTexts& prices, std::ostream* notes);

// Any name but the empty one: an empty output name is a command-line mistake.
extern const CLI::Validator kFileName;
extern const CLI::Validator kPointText;
// An endpoint option's value: X,Y (two numbers), or the name of a file of points.
extern const CLI::Validator kEndpointText;
extern const CLI::Validator kPictureName;
extern const CLI::Validator kRouteLineName;
extern const CLI::Validator kShardText;
extern const CLI::Validator kPrecisionText;
// A cost to cut off at (--max-cost): a plain decimal number (readPlainDecimal)
// up to 1e300.
extern const CLI::Validator kCostText;

}  // namespace quorvane
