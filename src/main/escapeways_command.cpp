// The escapeways command: quorvane escapeways INPUT --from PLACES --to
// REFUGES [--limit C] -o OUT, each place's two routes that share no cell but
// the place to two different refuges: its options, handed to
// findEscapewaysIn and writeEscapeways, and its closing messages.
#include <CLI/CLI.hpp>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/command_messages.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "main/sweep_watch.hpp"
#include "results/output_target.hpp"
#include "run/escapeways_job.hpp"

namespace quorvane {
namespace {

struct EscapewaysArguments {
  std::string input;
  EscapeEnds ends;
  std::string coords = "cells";
  std::optional<double> limit;
  std::string output;
  PriceTexts prices;
  GridOptions grid;
  bool quiet = false;
};

const CLI::Validator kEscapewaysName(
    [](std::string& text) {
      std::string lower = text;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const std::string_view ending : {".csv", ".gpkg", ".geojson", ".json"}) {
        if (lower.size() > ending.size() && lower.ends_with(ending)) return std::string();
      }
      return "expected a name ending .csv (a table), .gpkg (GeoPackage) or .geojson (GeoJSON), got " + text;
    },
    "FILE.csv|FILE.gpkg|FILE.geojson");

ExitStatus writePairs(const EscapewaysArguments& arguments, const CommandStreams& streams,
                      const CommandMessages& messages) {
  EscapeEnds ends = arguments.ends;
  ends.form = pointFormFrom(arguments.coords);
  const GridReading reading = gridReadingFrom(arguments.grid, arguments.prices, &messages.notes());
  // Before the searches: a folder that is missing or closed, an input named
  // as the output, or another run writing it costs no sweep.
  const OutputGuard guard({{arguments.output, "escapeways"}},
                          {arguments.input, arguments.grid.friction, arguments.ends.from, arguments.ends.to});
  // Only the signals' flag while the grid and the ends are read: the
  // searches show no progress line.
  SweepWatch watch(streams.err, true);
  const FoundEscapeways found = findEscapewaysIn(arguments.input, ends, reading, watch);
  const WrittenEscapeways written = writeEscapeways(found, ends.form, arguments.limit, arguments.output);
  std::ostream& out = messages.closing();
  if (written.routes == 0) {
    out << written.rows << (written.rows == 1 ? " place" : " places") << " written to " << arguments.output << "\n";
  } else {
    out << written.routes << (written.routes == 1 ? " route" : " routes") << " written to " << arguments.output << "\n";
  }
  return kExitSuccess;
}

}  // namespace

CommandRun defineEscapewaysCommand(CLI::App& command) {
  auto arguments = std::make_shared<EscapewaysArguments>();
  command.add_option("INPUT", arguments->input, "Points file or raster")->required();
  command.add_option("--from", arguments->ends.from, "The places, each given two escapeways")
      ->required()
      ->option_text("X,Y|FILE")
      ->check(kEndpointText);
  command.add_option("--to", arguments->ends.to, "The refuges; each place's two routes end at two different ones")
      ->required()
      ->option_text("X,Y|FILE")
      ->check(kEndpointText);
  addCoordsOption(command, arguments->coords);
  allowTimeUnits(command
                     .add_option("--limit", arguments->limit,
                                 "Mark a place 'over' when a route of its pair costs more than C; with --speeds, "
                                 "seconds or a time: 90s, 30min, 1.5h")
                     ->option_text("C")
                     ->check(kCostText),
                 arguments->prices);
  command
      .add_option("-o,--output", arguments->output,
                  "Write the table (.csv), or each route as a line in map coordinates (.gpkg, .geojson; needs GDAL)")
      ->required()
      ->option_text("FILE.csv|FILE.gpkg|FILE.geojson")
      ->check(kEscapewaysName);
  addPricesOption(command, arguments->prices);
  addGridOptions(command, arguments->grid);
  command.add_flag("-q,--quiet", arguments->quiet, "No notes or closing message; errors are still shown");
  return [arguments](const CommandStreams& streams) {
    installExitOnInterrupt();
    const CommandMessages messages(streams, arguments->quiet);
    return reportingFailures(streams.out, streams.err, [&] { return writePairs(*arguments, streams, messages); });
  };
}

}  // namespace quorvane
