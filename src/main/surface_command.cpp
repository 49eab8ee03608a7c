// The surface command: quorvane surface INPUT --from X,Y -o cost.tif, the
// least cost from the nearest source to every cell as rasters on the input's
// placement, through the GIS seam.
#include <CLI/CLI.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gis/gis_support.hpp"
#include "grid/dense_grid.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/option_values.hpp"
#include "run/grid_input.hpp"
#include "search/cost_surface.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

struct SurfaceArguments {
  std::string input;
  std::vector<std::string> from;
  std::string costPath;
  std::string backlinkPath;
  std::string allocationPath;
  double maxCost = std::numeric_limits<double>::infinity();
  std::string prices;
  GridOptions grid;
  bool quiet = false;
};

// The sources, each an open cell inside the rectangle the rasters cover.
std::vector<Point> sourcesIn(const DenseGrid& grid, const SurfaceArguments& arguments) {
  std::vector<Point> sources;
  for (const std::string& text : arguments.from) {
    const Point source = *parsePoint(text);
    if (!grid.inside(source)) {
      throw InputError("source " + pointText(source) + " lies outside the rectangle of " + quotedName(arguments.input));
    }
    grid.requireOpen(source, arguments.input);
    sources.push_back(source);
  }
  return sources;
}

ExitStatus writeSurface(const GisSupport& gis, const SurfaceArguments& arguments, std::ostream& out,
                        std::ostream& notes) {
  const GridReading reading = gridReadingFrom(arguments.grid, pricesFrom(arguments.prices), &notes);
  const GridInput input = readGridInput(arguments.input, nullptr, reading);
  const DenseGrid grid(input.points);
  const CostSurface surface = computeCostSurface(grid, sourcesIn(grid, arguments), reading.prices, arguments.maxCost);
  gis.writeCostRaster(arguments.costPath, input.geo, surface.cost);
  out << "Cost surface written to " << arguments.costPath << "\n";
  if (!arguments.backlinkPath.empty()) {
    gis.writeByteRaster(arguments.backlinkPath, input.geo, surface.backlink);
    out << "Backlinks written to " << arguments.backlinkPath << "\n";
  }
  if (!arguments.allocationPath.empty()) {
    gis.writeAllocationRaster(arguments.allocationPath, input.geo, surface.allocation);
    out << "Allocation written to " << arguments.allocationPath << "\n";
  }
  return kExitSuccess;
}

// Two outputs of the same name would leave only the last one written.
bool outputsDistinct(const SurfaceArguments& arguments) {
  std::set<std::string> seen;
  for (const std::string* path : {&arguments.costPath, &arguments.backlinkPath, &arguments.allocationPath}) {
    if (!path->empty() && !seen.insert(*path).second) return false;
  }
  return true;
}

}  // namespace

CommandRun defineSurfaceCommand(CLI::App& command) {
  auto arguments = std::make_shared<SurfaceArguments>();
  command.add_option("INPUT", arguments->input, "Points file or raster")->required();
  command
      .add_option("--from", arguments->from,
                  "A source; repeat it for several, and each cell's cost is from the nearest")
      ->required()
      ->allow_extra_args(false)
      ->option_text("X,Y")
      ->check(kPointText);
  command.add_option("-o,--output", arguments->costPath, "Cost raster to write (GeoTIFF, required)")
      ->required()
      ->option_text("FILE.tif");
  command.add_option("--backlink", arguments->backlinkPath, "Also write the direction of each cell's last step")
      ->option_text("FILE.tif");
  command.add_option("--allocation", arguments->allocationPath, "Also write which source each cell's route begins at")
      ->option_text("FILE.tif");
  command.add_option("--max-cost", arguments->maxCost, "Leave out cells that cost more than C")
      ->option_text("C")
      ->check(kCostText);
  addPricesOption(command, arguments->prices);
  addGridOptions(command, arguments->grid);
  command.add_flag("-q,--quiet", arguments->quiet, "No closing messages");
  return [arguments](const CommandStreams& streams) {
    if (!outputsDistinct(*arguments)) {
      reportError(streams.err, "--output, --backlink and --allocation must name different files");
      return kExitUsage;
    }
    const GisSupport* gis = installedGisSupport();
    if (gis == nullptr) {
      reportError(streams.err, std::string(kNoGisSupport) + ", so it cannot write cost rasters");
      return kExitFailure;
    }
    NullStream silent;
    return reportingFailures(streams.out, streams.err, false, [&] {
      return writeSurface(*gis, *arguments, arguments->quiet ? silent.stream : streams.out, streams.err);
    });
  };
}

}  // namespace quorvane
