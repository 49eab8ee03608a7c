// The map command's command-line side: its options, and the call through
// the seam to the drawing library when it is there.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/option_values.hpp"
#include "map/map_request.hpp"

namespace quorvane {

CommandRun defineMapCommand(CLI::App& command) {
  struct Arguments {
    MapRequest request;
    std::string from;
    std::string to;
    std::string prices;
    GridOptions grid;
    bool quiet = false;
  };
  auto arguments = std::make_shared<Arguments>();
  command.add_option("POINTS", arguments->request.pointsPath, "Points file or raster")->required();
  command.add_option("-o,--output", arguments->request.outputPath, "Picture file to write (required)")
      ->required()
      ->option_text("FILE.png|FILE.svg")
      ->check(kPictureName);
  CLI::Option* from =
      command.add_option("--from", arguments->from, "Colour each cell by its least cost from this open point")
          ->option_text("X,Y")
          ->check(kPointText);
  command.add_option("--to", arguments->to, "Also draw the least-cost route from --from to this open point")
      ->option_text("X,Y")
      ->check(kPointText)
      ->needs(from);
  addPricesOption(command, arguments->prices);
  addGridOptions(command, arguments->grid);
  command.add_flag("-q,--quiet", arguments->quiet, "No messages but errors (the map command writes none on success)");
  return [arguments](const CommandStreams& streams) {
    const MapDrawer draw = mapDrawer();
    if (draw == nullptr) {
      reportError(streams.err, missingMapSupport() + ", so it cannot draw maps");
      return kExitFailure;
    }
    MapRequest request = arguments->request;
    if (!arguments->from.empty()) request.from = parsePoint(arguments->from);
    if (!arguments->to.empty()) request.to = parsePoint(arguments->to);
    request.reading = gridReadingFrom(arguments->grid, pricesFrom(arguments->prices), &streams.err);
    return reportingFailures(streams.out, streams.err, false, [&] {
      draw(request);
      return kExitSuccess;
    });
  };
}

}  // namespace quorvane
