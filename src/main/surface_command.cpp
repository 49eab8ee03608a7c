// The surface command: quorvane surface INPUT --from X,Y -o cost.tif, the
// least cost from the nearest source to every cell as rasters on the input's
// placement, through the GIS seam.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "gis/gis_support.hpp"
#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "run/endpoints.hpp"
#include "run/grid_input.hpp"
#include "run/grid_reading.hpp"
#include "search/cost_surface.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

struct SurfaceArguments {
  std::string input;
  std::vector<std::string> from;
  std::string coords = "cells";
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
  bool inside(Point p) const { return p.x >= 0 && p.y >= 0 && p.x <= maxX && p.y <= maxY; }
};

// The grid, read answering Ctrl-C and SIGTERM while it waits (for the writer
// of a FIFO named as the points file, say) or reads. A raster is read
// straight into its cells: a surface needs no list of its open points.
SurfaceGrid readSurfaceGrid(const GisSupport& gis, const std::string& path, const GridReading& reading) {
  const InterruptibleWait wait;
  SurfaceGrid grid;
  // Only a regular file is probed: opening a FIFO to look at it would block.
  std::error_code error;
  if (reading.standard() && std::filesystem::is_regular_file(path, error) && gis.looksLikeRaster(path)) {
    RasterCells raster = gis.readRasterCells(path, &wait.stop());
    if (reading.notes != nullptr) {
      if (const std::optional<std::string> note = plainAnglesNote(raster.values))
        *reading.notes << "quorvane: note: " << *note << "\n";
    }
    grid.rasterCells = std::move(raster.values);
    grid.maxX = raster.width - 1;
    grid.maxY = raster.height - 1;
    grid.geo = std::move(raster.geo);
  } else {
    GridInput input = readGridInput(path, &wait.stop(), reading);
    grid.listed.emplace(input.points);
    grid.maxX = input.points.maxX;
    grid.maxY = input.points.maxY;
    grid.geo = std::move(input.geo);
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

// The sources, each an open cell inside the rectangle the rasters cover, in
// --from order, a file's points in its order.
std::vector<Point> sourcesIn(const SurfaceGrid& grid, const SurfaceArguments& arguments) {
  const EndpointGrid onGrid{grid.geo, grid.cells().values};
  const InterruptibleWait wait;
  std::vector<Point> sources;
  for (const std::string& given : arguments.from) {
    for (const ListedCell& listed :
         readEndpoints(given, pointFormFrom(arguments.coords), onGrid, "--from", &wait.stop())) {
      const Point source = listed.cell;
      if (!grid.inside(source)) {
        throw InputError(endpointPrefix(listed) + "source " + pointText(source) + " lies outside the rectangle of " +
                         quotedName(arguments.input));
      }
      if (grid.listed) {
        try {
          grid.listed->requireOpen(source, arguments.input);
        } catch (const InputError& error) {
          throw InputError(endpointPrefix(listed) + error.what());
        }
      } else if (grid.rasterCells[static_cast<std::size_t>(source.y) * (static_cast<std::size_t>(grid.maxX) + 1) +
                                  static_cast<std::size_t>(source.x)] == kBlockedCell) {
        // Worded as DenseGrid::requireOpen words it for a points file.
        throw InputError(endpointPrefix(listed) + pointText(source) + " is a blocked cell of \"" + arguments.input +
                         "\"");
      }
      sources.push_back(source);
    }
  }
  if (wait.stop().load()) throw Interrupted("interrupted while reading --from; nothing was computed or written");
  return sources;
}

ExitStatus writeSurface(const GisSupport& gis, const SurfaceArguments& arguments, std::ostream& out,
                        std::ostream& notes) {
  const GridReading reading = gridReadingFrom(arguments.grid, pricesFrom(arguments.prices), &notes);
  SurfaceGrid grid = readSurfaceGrid(gis, arguments.input, reading);
  const std::vector<Point> sources = sourcesIn(grid, arguments);
  SurfaceParts parts;
  parts.backlink = !arguments.backlinkPath.empty();
  parts.allocation = !arguments.allocationPath.empty();
  parts.threads = 0;
  // A friction or the corner rule is known to the step graph's sweep only;
  // the standard reading takes the cell sweep, which needs no graph.
  const CostSurface surface = reading.standard() || !grid.listed
                                  ? computeCostSurface(grid.cells(), sources, reading.prices, arguments.maxCost, parts)
                                  : computeCostSurface(*grid.listed, sources, reading.prices, arguments.maxCost);
  // The cells are not needed for writing.
  const GeoReference geo = std::move(grid.geo);
  grid = SurfaceGrid();
  gis.writeCostRaster(arguments.costPath, geo, surface.cost, costFormOf(arguments));
  out << "Cost surface written to " << arguments.costPath << "\n";
  if (!arguments.backlinkPath.empty()) {
    gis.writeByteRaster(arguments.backlinkPath, geo, surface.backlink);
    out << "Backlinks written to " << arguments.backlinkPath << "\n";
  }
  if (!arguments.allocationPath.empty()) {
    gis.writeAllocationRaster(arguments.allocationPath, geo, surface.allocation);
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
                  "A source, or a file of them; repeat it for several, and each cell's cost is from the nearest")
      ->required()
      ->allow_extra_args(false)
      ->option_text("X,Y|FILE")
      ->check(kEndpointText);
  addCoordsOption(command, arguments->coords);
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
  command.add_flag("-q,--quiet", arguments->quiet, "No closing messages");
  return [arguments](const CommandStreams& streams) {
    if (!outputsDistinct(*arguments)) {
      reportError(streams.err, "--output, --backlink and --allocation must name different files");
      return kExitUsage;
    }
    const GisSupport* gis = gisSupport();
    if (gis == nullptr) {
      reportError(streams.err, missingGisSupport() + ", so it cannot write cost rasters");
      return kExitFailure;
    }
    NullStream silent;
    return reportingFailures(streams.out, streams.err, false, [&] {
      return writeSurface(*gis, *arguments, arguments->quiet ? silent.stream : streams.out, streams.err);
    });
  };
}

}  // namespace quorvane
