// Parsing and checking command-line values.
#include "main/option_values.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "gis/map_points_csv.hpp"
#include "map/map_request.hpp"
#include "run/point_text.hpp"
#include "run/prices_text.hpp"
#include "run/shard.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// A finite number above 0 in plain decimal text ("2", "0.5", "30.87"); nullopt else.
std::optional<double> readPositiveNumber(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text is an error to from_chars, and "30.87m" fails because reading stops before the m.
  // "inf" parses without error, so it takes isfinite to refuse it; 0 and negative numbers fail the
  // last test.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<Point> parsePoint(const std::string& text) { return parseCellText(text); }

// `form` must hold its default before this call, because capture_default_str records the current
// value for the help text. The member check leaves two possible words, which is why pointFormFrom
// can treat whatever isn't "map" as cells.
CLI::Option* addCoordsOption(CLI::App& command, std::string& form) {
  return command
      .add_option("--coords", form,
                  "X,Y points as cell indices, or as map coordinates in the grid's units (the raster's "
                  "georeference; cell units for a points file)")
      ->check(CLI::IsMember({"cells", "map"}))
      ->capture_default_str();
}

// A vector option would otherwise go on taking the words that follow it; without extra arguments
// each use of the option takes one value, and a positional after it keeps its own.
CLI::Option* addEndpointsOption(CLI::App& command, const std::string& name, std::vector<std::string>& values,
                                const std::string& help) {
  return command.add_option(name, values, help)->allow_extra_args(false)->option_text("X,Y|FILE")->check(kEndpointText);
}

PointForm pointFormFrom(const std::string& form) { return form == "map" ? PointForm::kMap : PointForm::kCells; }

Precision precisionFrom(const std::string& text) {
  if (text == "full") return Precision{kShortestDigits};
  // std::stoi would read "6x" as 6 and throw on text without a number, so this relies on
  // kPrecisionText having checked the text.
  return Precision{std::stoi(text)};
}

CLI::Option* addPricesOption(CLI::App& command, PriceTexts& texts) {
  // An empty problem is CLI11's sign of a valid value. The check and pricesFrom use the same
  // reader, so text accepted here can be read again there.
  const CLI::Validator pricesGiven([](std::string& given) { return readPrices(given).problem; }, "WITH,ACROSS,AGAINST");
  CLI::Option* prices =
      command
          .add_option("--prices", texts.prices,
                      "Axis-step prices with, across and against the flow, each " + priceBoundsText() +
                          "; a diagonal step costs the axis price times sqrt(2) (default " + pricesText(StepPrices()) +
                          ")")
          ->option_text("WITH,ACROSS,AGAINST")
          ->check(pricesGiven);
  const CLI::Validator speedsGiven([](std::string& given) { return readSpeeds(given).problem; }, "WITH,ACROSS,AGAINST");
  command
      .add_option("--speeds", texts.speeds,
                  "Walking speeds in metres per second with, across and against the flow, each " + speedBoundsText() +
                      ": costs are seconds, an axis step S / v and a diagonal S sqrt(2) / v, S the cell's side in "
                      "metres (--cell-size, or a projected raster's own)")
      ->option_text("WITH,ACROSS,AGAINST")
      ->check(speedsGiven)
      ->excludes(prices);
  return prices;
}

StepPrices pricesFrom(const PriceTexts& texts) {
  // Speeds and prices exclude each other on the command line, so the order of these tests hides
  // neither. Both dereferences need text that has passed the option's check.
  if (texts.timed()) return *readSpeeds(texts.speeds).prices;
  return texts.prices.empty() ? StepPrices() : *readPrices(texts.prices).prices;
}

CLI::Option* allowTimeUnits(CLI::Option* option, PriceTexts& texts) {
  const std::string name = option->get_name();
  // The validator rewrites `text` in place, so later checks and the option's target receive
  // seconds. A value that isn't a time goes on unchanged for those checks to judge. `texts` is
  // held by reference and must outlive parsing.
  return option->transform(CLI::Validator(
      [&texts, name](std::string& text) {
        const TimeReading time = readTimeText(text);
        if (!time.problem.empty()) return time.problem;
        if (time.timed) {
          // Noted before `text` is overwritten, so that an error can quote "--max-cost 30min" as
          // typed. A later time value leaves the first note in place.
          if (texts.timeGiven.empty()) texts.timeGiven = name + " " + text;
          text = shortestText(time.seconds);
        }
        return std::string();
      },
      ""));
}

namespace {

// --cell-size and --origin: where a points file's rows lie on the map.
void addPlacementOptions(CLI::App& command, GridOptions& options) {
  const CLI::Validator cellSizeText(
      [](std::string& text) {
        const std::optional<double> size = readPositiveNumber(text);
        return size ? std::string() : "expected a positive number, got " + text;
      },
      "S");
  command
      .add_option("--cell-size", options.cellSize,
                  "A points file's x and y are map positions S apart (cell i,j at X0 + i S, Y0 + j S), and costs "
                  "and distances are in map units; on a raster, the cell's size in the units costs are priced in")
      ->option_text("S")
      ->check(cellSizeText);
  command
      .add_option("--origin", options.origin,
                  "The map position of a points file's cell 0,0 (default 0,0), its x and y map positions")
      ->option_text("X0,Y0")
      ->check(CLI::Validator(
          [](std::string& text) {
            return parseMapPointText(text) ? std::string() : "expected X0,Y0 (two numbers), got " + text;
          },
          "X0,Y0"));
}

}  // namespace

// Values are kept here as text, and file options are checked just for an empty name;
// gridReadingFrom turns the texts into a GridReading once parsing is over.
void addGridOptions(CLI::App& command, GridOptions& options) {
  command
      .add_option("--angles", options.angles,
                  "How flows are written: plain (whole degrees, plain difference, 1 is rock; the default), math "
                  "(degrees counter-clockwise from east), azimuth (compass bearing, clockwise from north), d8 "
                  "(codes 1 east .. 128 north-east), grass (r.watershed drainage: |k| x 45 degrees counter-clockwise "
                  "from east; 0, a depression, is refused) or taudem (D8 codes 1 east .. 8 south-east); all but plain "
                  "compare true angles and take NoData or NaN as rock")
      ->option_text("plain|math|azimuth|d8|grass|taudem")
      ->check(CLI::IsMember({"plain", "math", "azimuth", "d8", "grass", "taudem"}));
  command
      .add_option("--friction", options.friction,
                  "Per-cell friction: a raster on the same grid, or for a points file a CSV x,y,f; a step costs its "
                  "price times the mean friction of its two cells; NoData, NaN and 0 or less are rock")
      ->option_text("FILE")
      ->check(kFileName);
  // expected(1) gives each --barriers one file, and TakeAll gathers the files of repeated uses,
  // where CLI11 would otherwise refuse the repeat.
  command
      .add_option("--barriers", options.barriers,
                  "Cells made rock, or their friction multiplied by a feature's or row's field friction: a vector "
                  "layer (every cell a feature touches) or a CSV of cells (x,y, or X,Y map points); may be repeated")
      ->option_text("FILE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(kFileName);
  command
      .add_option("--elevation", options.elevation,
                  "Per-cell elevation: a raster on the same grid, or for a points file a CSV x,y,z; each step's price "
                  "is multiplied by Tobler's factor of its grade, exp(3.5 |g + 0.05|) / exp(3.5 * 0.05), g the rise "
                  "over the step's length (the cell size, times sqrt(2) on a diagonal); NoData, NaN and a cell the "
                  "CSV leaves out are rock")
      ->option_text("FILE")
      ->check(kFileName);
  command
      .add_option("--slope-factors", options.slopeFactors,
                  "With --elevation, a CSV grade,factor (grades rising) in place of Tobler's factor: linear between "
                  "rows, the end rows' factors beyond them")
      ->option_text("FILE")
      ->check(kFileName);
  command.add_flag("--no-corner-cutting", options.noCornerCutting,
                   "Allow a diagonal step only where both cells it passes between are open");
  addPlacementOptions(command, options);
}

GridReading gridReadingFrom(const GridOptions& options, const PriceTexts& prices, std::ostream* notes) {
  // Tested after parsing because --speeds may come later on the line than the time that needs it.
  // timeGiven holds the option's name and value, so it opens the message.
  if (!prices.timed() && !prices.timeGiven.empty()) {
    throw UsageError(prices.timeGiven +
                     " is a time, but this run prices steps, not time: give --speeds, or the cost "
                     "as a plain number");
  }
  GridReading reading;
  // Dereferenced without a test, so each word in the --angles member list must be one that
  // parseAngleConvention knows; a name added there has to be added here too.
  reading.angles = *parseAngleConvention(options.angles);
  reading.frictionPath = options.friction;
  reading.elevationPath = options.elevation;
  reading.slopeFactorsPath = options.slopeFactors;
  reading.barrierPaths = options.barriers;
  reading.cornerCutting = !options.noCornerCutting;
  reading.prices = pricesFrom(prices);
  reading.timed = prices.timed();
  reading.notes = notes;
  reading.refuseEmptyFile = true;
  // Left at GridReading's own default when the option is absent. The text passed the same reader
  // during parsing, so a value is expected here.
  if (!options.cellSize.empty()) reading.cellSize = readPositiveNumber(options.cellSize);
  if (!options.origin.empty()) {
    const std::optional<MapXY> origin = parseMapPointText(options.origin);
    if (origin) reading.origin = *origin;
  }
  return reading;
}

// Doesn't ask whether the file exists, because output names, such as merge's OUTPUT, use this
// check as well.
const CLI::Validator kFileName(
    [](std::string& text) { return text.empty() ? std::string("expected a file name, got nothing") : std::string(); },
    "FILE");
const CLI::Validator kPointText(
    [](std::string& text) {
      return parsePoint(text) ? std::string() : "expected X,Y (two whole numbers), got " + text;
    },
    "X,Y");
namespace {

// Text of numbers and separators only, "5;2" say: a point mistyped, where
// anything else names a file, which when missing its reading says so.
bool meantAsPoint(const std::string& text) {
  // Needs at least one digit and no character outside the set: "12" counts as a mistyped point,
  // while "starts1.csv" is a file name because of its letters and "-" because it has no digit.
  return text.find_first_of("0123456789") != std::string::npos &&
         text.find_first_not_of("0123456789+-.,; \teE") == std::string::npos;
}

}  // namespace

const CLI::Validator kEndpointText(
    [](std::string& text) {
      std::error_code error;
      // An existing file is accepted even if its name looks like a mistyped point, "5;2" say. The
      // error_code overload makes a failed lookup count as not existing instead of throwing.
      if (looksLikePointText(text) || std::filesystem::exists(text, error) || !meantAsPoint(text)) {
        return std::string();
      }
      return "expected X,Y or a file of points, got " + text;
    },
    "X,Y|FILE");
const CLI::Validator kPictureName(
    [](std::string& text) {
      return mapFormatOf(text) ? std::string() : "expected a name ending .png or .svg, got " + text;
    },
    "FILE.png|FILE.svg");
const CLI::Validator kRouteLineName(
    [](std::string& text) {
      std::string lower = text;
      // Lowercases a copy, since changing `text` would change the option's value. The cast is
      // needed because std::tolower is undefined for negative char values.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const std::string_view ending : {".gpkg", ".geojson", ".json"}) {
        // The strict comparison wants something before the ending: "Route.GeoJSON" passes, a bare
        // ".geojson" doesn't.
        if (lower.size() > ending.size() && lower.ends_with(ending)) return std::string();
      }
      return "expected a name ending .gpkg (GeoPackage) or .geojson (GeoJSON), got " + text;
    },
    "FILE.gpkg|FILE.geojson");
const CLI::Validator kShardText(
    [](std::string& text) { return parseShard(text) ? std::string() : "expected K/N with 1 <= K <= N, got " + text; },
    "K/N");
const CLI::Validator kPrecisionText(
    [](std::string& text) {
      if (text == "full") return std::string();
      int digits = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), digits);
      // The whole text must be used, so "6.5" fails at its point; 0 and 18 fall outside the range.
      // Seventeen significant digits are enough to read a double back exactly.
      if (r.ec == std::errc() && r.ptr == text.data() + text.size() && digits >= 1 && digits <= 17)
        return std::string();
      return "expected 1 to 17 significant digits or 'full', got " + text;
    },
    "P|full");
const CLI::Validator kCostText(
    [](std::string& text) {
      constexpr double kDearest = 1e300;
      const std::optional<double> cost = readPlainDecimal(text);
      const std::string given = text.empty() ? std::string("nothing") : text;
      if (!cost) return "expected a plain decimal number (such as 50 or 12.5), got " + given;
      // Must follow the test for a missing value, as it dereferences `cost`. Exactly 1e300 is
      // still accepted.
      if (*cost > kDearest) return "expected a cost from 0 to 1e300, got " + given;
      return std::string();
    },
    "C");

}  // namespace quorvane
