// The map command's command-line side: its options (one route, or escape
// routes to the nearest of some targets), and the call through the seam to
// the drawing library when it is there.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "main/command_messages.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "map/map_request.hpp"

namespace quorvane {

namespace {

// Collects the map command's options into a MapRequest and passes it to the drawer that
// mapDrawer() returns. defineMapCommand binds the options to one shared MapArguments, which CLI11
// fills while parsing and the returned closure reads afterwards. Validators check single values as
// they are parsed, and a callback checks combinations once the whole line is known. runMap then
// completes a copy of the request with what depends on several options: the sources, the point
// form and the grid reading.
struct MapArguments {
  MapRequest request;
  // --from, which is one source, or with --escape-to any number of starts.
  std::vector<std::string> from;
  std::string coords = "cells";
  PriceTexts prices;
  GridOptions grid;
  bool quiet = false;
};

// --size WxH: two whole numbers of pixels (points of an SVG), each from 1 to
// kMostPictureSide.
constexpr int kMostPictureSide = 16384;

// Splits at the first lowercase x, so "800x600" gives {800, 600}, while "800x600x2" leaves "600x2"
// as the height and is refused.
std::optional<PictureSize> pictureSizeOf(const std::string& text) {
  const std::size_t times = text.find('x');
  if (times == std::string::npos) return std::nullopt;
  int sides[2] = {0, 0};
  const std::string parts[2] = {text.substr(0, times), text.substr(times + 1)};
  for (int i = 0; i < 2; ++i) {
    const char* first = parts[i].data();
    const char* last = first + parts[i].size();
    const auto [end, error] = std::from_chars(first, last, sides[i]);
    // from_chars stops at the first character it can't use, so comparing `end` with `last` refuses
    // "600px". A number too large for int comes back as an error, and an empty side, as in "x600",
    // is refused too.
    if (parts[i].empty() || error != std::errc() || end != last || sides[i] < 1 || sides[i] > kMostPictureSide) {
      return std::nullopt;
    }
  }
  return PictureSize{sides[0], sides[1]};
}

std::optional<double> finiteNumberOf(const std::string& text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan" as doubles, hence the isfinite test. Negative numbers
  // pass.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// --title, --labels, --highlight-above and --size, into `look`.
void addLookOptions(CLI::App& command, MapLook& look, PriceTexts& prices) {
  command.add_option("--title", look.title, "A title above the picture")->option_text("TEXT");
  command.add_flag("--labels", look.labels,
                   "Write each marked point's name beside it: the name column of its list of points, or the name "
                   "field of its layer");
  // The time reading is added as a transform, which CLI11 places ahead of the check already
  // attached, so finiteNumberOf sees 30min as 1800 and not as text it would refuse.
  allowTimeUnits(
      command
          .add_option_function<std::string>(
              "--highlight-above", [&look](const std::string& text) { look.highlightAbove = finiteNumberOf(text); },
              "Draw the cells whose least cost is above COST in a colour of their own (magenta), shown in the "
              "legend; with --speeds, seconds or a time: 90s, 30min, 1.5h")
          ->option_text("COST")
          ->check(CLI::Validator(
              [](std::string& text) { return finiteNumberOf(text) ? std::string() : "expected a number, got " + text; },
              "COST")),
      prices);
  command
      .add_option_function<std::string>(
          "--size", [&look](const std::string& text) { look.size = pictureSizeOf(text); },
          "The picture's width and height: pixels of a PNG, points of an SVG (default: as the grid needs)")
      ->option_text("WxH")
      ->check(CLI::Validator(
          [](std::string& text) {
            return pictureSizeOf(text) ? std::string()
                                       : "expected WxH, two whole numbers from 1 to " +
                                             std::to_string(kMostPictureSide) + ", got " + text;
          },
          "WxH"));
}

// The picture asked for, through the drawing module.
ExitStatus runMap(const MapArguments& arguments, const CommandStreams& streams) {
  const MapDrawer draw = mapDrawer();
  if (draw == nullptr) {
    reportError(streams.err, missingMapSupport() + ", so it cannot draw maps");
    return kExitFailure;
  }
  MapRequest request = arguments.request;
  // Without targets, --from is the single source, and front() loses nothing because the parse
  // callback has refused a second one. With targets, the same values become the starts. With
  // neither option, request.from keeps its default.
  if (request.escapeTo.empty()) {
    if (!arguments.from.empty()) request.from = arguments.from.front();
  } else {
    request.escapeFrom = arguments.from;
  }
  // Must outlive the draw call, since the request and its reading both hold a pointer to this
  // object's notes stream.
  const CommandMessages messages(streams, arguments.quiet);
  request.notes = &messages.notes();
  request.coords = pointFormFrom(arguments.coords);
  installExitOnInterrupt();
  return reportingFailures(streams.out, streams.err, [&] {
    // Built inside the reporting wrapper because it can throw UsageError, for instance when
    // --highlight-above is a time and --speeds is missing.
    request.reading = gridReadingFrom(arguments.grid, arguments.prices, &messages.notes());
    draw(request);
    return kExitSuccess;
  });
}

}  // namespace

CommandRun defineMapCommand(CLI::App& command) {
  // On the heap because parsing starts after this function has returned: the options keep
  // references into this object, and the closure returned below shares its ownership until the
  // command has run.
  auto arguments = std::make_shared<MapArguments>();
  command.add_option("POINTS", arguments->request.pointsPath, "Points file or raster")->required();
  command.add_option("-o,--output", arguments->request.outputPath, "Picture file to write (required)")
      ->required()
      ->option_text("FILE.png|FILE.svg")
      ->check(kPictureName);
  CLI::Option* from = addEndpointsOption(command, "--from", arguments->from,
                                         "Colour each cell by its least cost from this open point (or the one a "
                                         "file names); with --escape-to, a start whose escape route is drawn, or a "
                                         "file of them (repeat it for several)");
  CLI::Option* escapeTo = addEndpointsOption(command, "--escape-to", arguments->request.escapeTo,
                                             "Instead of --to: colour each cell by its least cost to the nearest of "
                                             "these targets (repeat it, or name a file, for several)");
  CLI::Option* to =
      command
          .add_option("--to", arguments->request.to,
                      "Also draw the least-cost route from --from to this open point (or the one a file names)")
          ->option_text("X,Y|FILE")
          ->check(kEndpointText)
          ->needs(from);
  // Declared first, so that --to with --escape-to is refused as excluded
  // rather than for wanting --from.
  escapeTo->excludes(to);
  // Takes the same PriceTexts as addPricesOption below, so a time given to --highlight-above is
  // noted where gridReadingFrom can compare it with --speeds.
  addLookOptions(command, arguments->request.look, arguments->prices);
  // A usage error, which the command line reports with the usage text.
  command.parse_complete_callback([from, escapeTo, &command] {
    // Counts are final only after the whole line is parsed, as --escape-to may follow --from. Two
    // --from values pass with a target and fail without one.
    if (from->count() > 1 && escapeTo->count() == 0) {
      throw CLI::ValidationError("--from takes one source; several are starts, for --escape-to");
    }
    if (command.count("--highlight-above") > 0 && from->count() == 0 && escapeTo->count() == 0) {
      throw CLI::ValidationError("--highlight-above needs costs to highlight: give --from or --escape-to");
    }
  });
  addCoordsOption(command, arguments->coords);
  addPricesOption(command, arguments->prices);
  addGridOptions(command, arguments->grid);
  command.add_flag("-q,--quiet", arguments->quiet,
                   "No notes (such as on starts that reach no target); errors are still shown");
  return [arguments](const CommandStreams& streams) { return runMap(*arguments, streams); };
}

}  // namespace quorvane
