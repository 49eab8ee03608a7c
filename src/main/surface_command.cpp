// The surface command: quorvane surface INPUT --from X,Y -o cost.tif, the
// least cost from the nearest source to every cell (with --to X,Y, from every
// cell to the cheapest target) as rasters on the input's placement, through
// the GIS seam.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gis/gis_support.hpp"
#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "main/command_messages.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "main/progress.hpp"
#include "main/terminal.hpp"
#include "results/atomic_file.hpp"
#include "results/output_target.hpp"
#include "run/grid_input.hpp"
#include "run/grid_reading.hpp"
#include "run/memory_need.hpp"
#include "run/read_cells.hpp"
#include "search/cost_surface.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

struct SurfaceArguments {
  std::string input;
  std::vector<std::string> from;
  std::vector<std::string> to;
  std::string coords = "cells";
  std::vector<std::string> stopAt;
  std::string costPath;
  std::string backlinkPath;
  std::string allocationPath;
  double maxCost = std::numeric_limits<double>::infinity();
  std::string prices;
  std::string dtype = "float64";
  std::string compress = "none";
  GridOptions grid;
  bool quiet = false;
};

// The rectangle a surface is computed on: a raster's cells as read, or a
// points file's DenseGrid (which also knows which points the file lists, to
// name them in errors).
struct SurfaceGrid {
  std::vector<std::int32_t> rasterCells;
  std::optional<DenseGrid> listed;
  std::int32_t maxX = 0;
  std::int32_t maxY = 0;
  GeoReference geo;

  SurfaceCells cells() const {
    return listed ? SurfaceCells{listed->values(), listed->width()}
                  : SurfaceCells{rasterCells, static_cast<std::size_t>(maxX) + 1};
  }
};

// The grid, read answering Ctrl-C and SIGTERM while it waits (for the writer
// of a FIFO named as the points file, say) or reads. A raster is read
// straight into its cells: a surface needs no list of its open points.
// Before the grid's tables and the sweep are built, the memory they and the
// rasters asked for need is checked (`wanted` says which are asked for).
SurfaceGrid readSurfaceGrid(const std::string& path, GridReading reading, SurfaceShape wanted) {
  const InterruptibleWait wait;
  SurfaceGrid grid;
  // A points file, or a raster read otherwise than the standard way: before
  // a friction is read onto its points.
  const RouteGrid listed = listedRouteGrid(reading.stepRules());
  reading.checkMemory = [&](const PointsFile& points) {
    wanted.size = gridSizeOf(points);
    wanted.grid = listed;
    requireMemory(surfaceNeed(wanted), heldBytes(wanted.size, {.gis = true}), wanted.size, path);
  };
  GridCells input = readGridCells(path, &wait.stop(), reading);
  if (input.raster) {
    const RasterCells& raster = *input.raster;
    wanted.size = GridSize{static_cast<std::uint64_t>(raster.width), static_cast<std::uint64_t>(raster.height),
                           raster.values.size()};
    wanted.grid = RouteGrid::kRasterCells;
    requireMemory(surfaceNeed(wanted), heldBytes(wanted.size, {.gis = true, .rasterCells = true}), wanted.size, path);
    grid.rasterCells = std::move(input.raster->values);
    grid.maxX = input.raster->width - 1;
    grid.maxY = input.raster->height - 1;
    grid.geo = std::move(input.raster->geo);
  } else {
    grid.listed.emplace(input.listed->points);
    grid.maxX = input.listed->points.maxX;
    grid.maxY = input.listed->points.maxY;
    grid.geo = std::move(input.listed->geo);
  }
  // A signal just after the last look at the flag asked to stop all the same.
  if (wait.stop().load()) {
    throw Interrupted("interrupted while reading the grid; nothing was computed or written");
  }
  return grid;
}

CostRasterForm costFormOf(const SurfaceArguments& arguments) {
  CostRasterForm form;
  form.type = arguments.dtype == "float32" ? CostValueType::kFloat32 : CostValueType::kFloat64;
  form.compression = arguments.compress == "deflate" ? RasterCompression::kDeflate
                     : arguments.compress == "zstd"  ? RasterCompression::kZstd
                                                     : RasterCompression::kNone;
  return form;
}

// The points `given` names for `option` (each a point, or a file of them),
// each an open cell inside the rectangle the rasters cover, in the option's
// order, a file's points in its order; `role` names one in errors.
std::vector<Point> openCellsIn(const SurfaceGrid& grid, const SurfaceArguments& arguments,
                               const std::vector<std::string>& given, const char* option, const char* role) {
  const PointsGrid onGrid{grid.geo, grid.cells().values};
  const InterruptibleWait wait;
  std::vector<Point> cells;
  for (const std::string& text : given) {
    const PointsGiven points{text, option, pointFormFrom(arguments.coords), arguments.input, role};
    for (const ListedCell& listed : readCells(points, onGrid, &wait.stop())) cells.push_back(listed.cell);
  }
  if (wait.stop().load()) {
    throw Interrupted(std::string("interrupted while reading ") + option + "; nothing was computed or written");
  }
  return cells;
}

// The sources (with --to, the targets), each an open cell inside the
// rectangle the rasters cover.
std::vector<Point> sourcesIn(const SurfaceGrid& grid, const SurfaceArguments& arguments) {
  return arguments.to.empty() ? openCellsIn(grid, arguments, arguments.from, "--from", "source")
                              : openCellsIn(grid, arguments, arguments.to, "--to", "target");
}

// The open cells of the rectangle, which the progress line counts settled.
std::uint64_t openCellCount(const SurfaceGrid& grid) {
  if (grid.listed) return grid.listed->openPoints().size();
  return static_cast<std::uint64_t>(std::count_if(grid.rasterCells.begin(), grid.rasterCells.end(),
                                                  [](std::int32_t value) { return value != kBlockedCell; }));
}

// The rasters asked for, in the order they are written and put in place.
std::vector<NamedOutput> surfaceOutputs(const SurfaceArguments& arguments) {
  std::vector<NamedOutput> outputs{{arguments.costPath, "cost raster"}};
  if (!arguments.backlinkPath.empty()) outputs.push_back({arguments.backlinkPath, "backlink raster"});
  if (!arguments.allocationPath.empty()) outputs.push_back({arguments.allocationPath, "allocation raster"});
  return outputs;
}

// Before any work, so that a mistyped folder of a later raster neither costs
// the sweep nor leaves the rasters before it written: each output checked
// against the inputs and locked, the set of them for this run alone.
OutputGuard guardSurfaceOutputs(const SurfaceArguments& arguments) {
  std::vector<std::string> inputs{arguments.input};
  if (!arguments.grid.friction.empty()) inputs.push_back(arguments.grid.friction);
  return OutputGuard(surfaceOutputs(arguments), inputs);
}

// The rasters asked for, the sweep's progress on `progress` (standard error),
// notes and closing messages through `messages`.
ExitStatus writeSurface(const GisSupport& gis, const SurfaceArguments& arguments, std::ostream& progressStream,
                        const CommandMessages& messages) {
  const OutputGuard guard = guardSurfaceOutputs(arguments);
  std::ostream& out = messages.closing();
  const GridReading reading = gridReadingFrom(arguments.grid, pricesFrom(arguments.prices), &messages.notes());
  SurfaceShape wanted;
  wanted.backlink = !arguments.backlinkPath.empty();
  wanted.allocation = !arguments.allocationPath.empty();
  wanted.friction = !arguments.grid.friction.empty();
  SurfaceGrid grid = readSurfaceGrid(arguments.input, reading, wanted);
  const std::vector<Point> sources = sourcesIn(grid, arguments);
  SurfaceParts parts;
  parts.backlink = !arguments.backlinkPath.empty();
  parts.allocation = !arguments.allocationPath.empty();
  parts.threads = 0;
  parts.direction = arguments.to.empty() ? SweepDirection::kFromSources : SweepDirection::kToTargets;
  parts.stopAt = openCellsIn(grid, arguments, arguments.stopAt, "--stop-at", "stop cell");
  const CostSurface surface = [&] {
    // On standard error while the sweep runs (on a terminal, for a large
    // grid, without -q), and taken off it before anything else is written.
    const SweepProgressLine progress(
        openCellCount(grid), progressStream,
        sweepProgressStyle(arguments.quiet, standardErrorIsTerminal(), grid.cells().values.size()));
    parts.progress = progress.report();
    // A grid read otherwise than the standard way is priced by its own
    // rules, and its engine picked by cellSweepCovers.
    return !grid.listed ? computeCostSurface(grid.cells(), sources, reading.prices, arguments.maxCost, parts)
                        : computeCostSurface(*grid.listed, sources, reading.prices, arguments.maxCost, parts);
  }();
  // The cells are not needed for writing.
  const GeoReference geo = std::move(grid.geo);
  grid = SurfaceGrid();
  // Each raster to a temporary, then all put in place together: a failure
  // or a signal never leaves one raster of this run beside another's.
  OutputSet set;
  gis.writeCostRaster(set.add(arguments.costPath, "cost raster"), geo, surface.cost, costFormOf(arguments));
  if (!arguments.backlinkPath.empty()) {
    gis.writeByteRaster(set.add(arguments.backlinkPath, "backlink raster"), geo, surface.backlink);
  }
  if (!arguments.allocationPath.empty()) {
    gis.writeAllocationRaster(set.add(arguments.allocationPath, "allocation raster"), geo, surface.allocation);
  }
  set.commit();
  out << "Cost surface written to " << arguments.costPath << "\n";
  if (!arguments.backlinkPath.empty()) out << "Backlinks written to " << arguments.backlinkPath << "\n";
  if (!arguments.allocationPath.empty()) out << "Allocation written to " << arguments.allocationPath << "\n";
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

// The surface asked for, its usage checked first.
ExitStatus runSurface(const SurfaceArguments& arguments, const CommandStreams& streams) {
  if (arguments.from.empty() == arguments.to.empty()) {
    reportError(streams.err, arguments.from.empty()
                                 ? "give --from X,Y (costs from sources) or --to X,Y (costs to targets)"
                                 : "give --from (costs from sources) or --to (costs to targets), not both");
    return kExitUsage;
  }
  if (!outputsDistinct(arguments)) {
    reportError(streams.err, "--output, --backlink and --allocation must name different files");
    return kExitUsage;
  }
  const GisSupport* gis = gisSupport();
  if (gis == nullptr) {
    reportError(streams.err, missingGisSupport() + ", so it cannot write cost rasters");
    return kExitFailure;
  }
  installExitOnInterrupt();
  const CommandMessages messages(streams, arguments.quiet);
  return reportingFailures(streams.out, streams.err,
                           [&] { return writeSurface(*gis, arguments, streams.err, messages); });
}

}  // namespace

CommandRun defineSurfaceCommand(CLI::App& command) {
  auto arguments = std::make_shared<SurfaceArguments>();
  command.add_option("INPUT", arguments->input, "Points file or raster")->required();
  addEndpointsOption(command, "--from", arguments->from,
                     "A source, or a file of them; repeat it for several, and each cell's cost is from the nearest");
  addEndpointsOption(command, "--to", arguments->to,
                     "A target, or a file of them, instead of --from; repeat it for several, and each cell's cost "
                     "is to the cheapest");
  addCoordsOption(command, arguments->coords);
  addEndpointsOption(command, "--stop-at", arguments->stopAt,
                     "Stop once this cell's cost is known (or each cell of a file); repeat it for several. Cells "
                     "dearer than the dearest of them by a unit or more are left out");
  command.add_option("-o,--output", arguments->costPath, "Cost raster to write (GeoTIFF, required)")
      ->required()
      ->option_text("FILE.tif");
  command
      .add_option("--backlink", arguments->backlinkPath,
                  "Also write the direction of each cell's last step (with --to: of its first step)")
      ->option_text("FILE.tif");
  command
      .add_option("--allocation", arguments->allocationPath,
                  "Also write which source each cell's route begins at (with --to: which target it ends at)")
      ->option_text("FILE.tif");
  command.add_option("--max-cost", arguments->maxCost, "Leave out cells that cost more than C")
      ->option_text("C")
      ->check(kCostText);
  command.add_option("--dtype", arguments->dtype, "Values of the cost raster: float64 or float32")
      ->check(CLI::IsMember({"float64", "float32"}))
      ->capture_default_str();
  command
      .add_option("--compress", arguments->compress,
                  "Compression of the cost raster: none, deflate or zstd (smaller files, slower to write)")
      ->check(CLI::IsMember({"none", "deflate", "zstd"}))
      ->capture_default_str();
  addPricesOption(command, arguments->prices);
  addGridOptions(command, arguments->grid);
  command.add_flag("-q,--quiet", arguments->quiet,
                   "No progress line, notes or closing messages; errors are still shown");
  return [arguments](const CommandStreams& streams) { return runSurface(*arguments, streams); };
}

}  // namespace quorvane
