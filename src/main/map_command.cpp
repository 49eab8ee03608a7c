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
    std::string coords = "cells";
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
      command
          .add_option("--from", arguments->request.from,
                      "Colour each cell by its least cost from this open point (or the one a file names)")
          ->option_text("X,Y|FILE")
          ->check(kEndpointText);
  command
      .add_option("--to", arguments->request.to,
                  "Also draw the least-cost route from --from to this open point (or the one a file names)")
      ->option_text("X,Y|FILE")
      ->check(kEndpointText)
      ->needs(from);
  addCoordsOption(command, arguments->coords);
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
    request.coords = pointFormFrom(arguments->coords);
    request.reading = gridReadingFrom(arguments->grid, pricesFrom(arguments->prices), &streams.err);
    return reportingFailures(streams.out, streams.err, false, [&] {
      draw(request);
      return kExitSuccess;
    });
  };
}

}  // namespace quorvane
