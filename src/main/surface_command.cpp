// The surface command: quorvane surface INPUT --from X,Y -o cost.tif, the
// least cost from the nearest source to every cell (with --to X,Y, from every
// cell to the cheapest target) as rasters on the input's placement: its
// options, checked and handed to runSurfaceJob, and its closing messages.
#include <CLI/CLI.hpp>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gis/gis_support.hpp"
#include "main/command_messages.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "main/sweep_watch.hpp"
#include "run/surface_job.hpp"

namespace quorvane {
namespace {

// Filled by the command line and read when the command runs. Exactly one of `from` and `to` may
// hold entries, which runSurface checks. An empty `backlinkPath` or `allocationPath` means that
// the raster was not asked for.
struct SurfaceArguments {
  std::string input;
  std::vector<std::string> from;
  std::vector<std::string> to;
  std::string coords = "cells";
  std::vector<std::string> stopAt;
  std::string costPath;
  std::string backlinkPath;
  std::string allocationPath;
  // Infinity stands for no limit, as no finite cost exceeds it.
  double maxCost = std::numeric_limits<double>::infinity();
  PriceTexts prices;
  std::string dtype = "float64";
  std::string compress = "none";
  GridOptions grid;
  bool quiet = false;
};

// Anything but the names tested here falls back to float64 and no compression. The IsMember checks
// on the options let no other names through, so a new type or compression must be added in both
// places.
CostRasterForm costFormOf(const SurfaceArguments& arguments) {
  CostRasterForm form;
  form.type = arguments.dtype == "float32" ? CostValueType::kFloat32 : CostValueType::kFloat64;
  form.compression = arguments.compress == "deflate" ? RasterCompression::kDeflate
                     : arguments.compress == "zstd"  ? RasterCompression::kZstd
                                                     : RasterCompression::kNone;
  return form;
}

// The job the options ask for, its notes through `messages`.
SurfaceJob surfaceJobOf(const SurfaceArguments& arguments, const CommandMessages& messages) {
  // Copies both `from` and `to`; the empty one tells the job which direction is wanted. Reading
  // the grid options may write notes, so `messages` must exist before the job is built.
  SurfaceJob job;
  job.input = arguments.input;
  job.reading = gridReadingFrom(arguments.grid, arguments.prices, &messages.notes());
  job.form = pointFormFrom(arguments.coords);
  job.from = arguments.from;
  job.to = arguments.to;
  job.stopAt = arguments.stopAt;
  job.costPath = arguments.costPath;
  job.backlinkPath = arguments.backlinkPath;
  job.allocationPath = arguments.allocationPath;
  job.maxCost = arguments.maxCost;
  job.costForm = costFormOf(arguments);
  return job;
}

// The rasters asked for, the sweep's progress on `progress` (standard error),
// notes and closing messages through `messages`.
ExitStatus writeSurface(const GisSupport& gis, const SurfaceArguments& arguments, std::ostream& progressStream,
                        const CommandMessages& messages) {
  SweepWatch watch(progressStream, arguments.quiet);
  // The job is built inside this call, so whatever it throws also passes through reportingFailures
  // in runSurface. The closing lines below are reached once the job has returned, so a failed run
  // does not announce any raster.
  runSurfaceJob(gis, surfaceJobOf(arguments, messages), watch);
  std::ostream& out = messages.closing();
  out << "Cost surface written to " << arguments.costPath << "\n";
  if (!arguments.backlinkPath.empty()) out << "Backlinks written to " << arguments.backlinkPath << "\n";
  if (!arguments.allocationPath.empty()) out << "Allocation written to " << arguments.allocationPath << "\n";
  return kExitSuccess;
}

// Two outputs of the same name would leave only the last one written.
bool outputsDistinct(const SurfaceArguments& arguments) {
  std::set<std::string> seen;
  for (const std::string* path : {&arguments.costPath, &arguments.backlinkPath, &arguments.allocationPath}) {
    // Empty paths are skipped, or leaving out both --backlink and --allocation would count as a
    // clash. insert() reports false in `second` for a name already present: with -o a.tif
    // --backlink a.tif the second insert fails. Names are compared as text.
    if (!path->empty() && !seen.insert(*path).second) return false;
  }
  return true;
}

// The surface asked for, its usage checked first.
ExitStatus runSurface(const SurfaceArguments& arguments, const CommandStreams& streams) {
  // The two sides are equal when neither direction was given and also when both were, so one test
  // catches both mistakes. The inner choice then tells them apart: an empty `from` here means that
  // `to` is empty too.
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
  // Looked up after the usage checks, so a wrong command line gets the usage status even where GIS
  // support is absent. The null test has to precede the dereference in the closure below.
  const GisSupport* gis = gisSupport();
  if (gis == nullptr) {
    reportError(streams.err, missingGisSupport() + ", so it cannot write cost rasters");
    return kExitFailure;
  }
  installExitOnInterrupt();
  const CommandMessages messages(streams, arguments.quiet);
  // The closure captures by reference, which works because it is run within this call, while
  // `messages` and `gis` are still alive.
  return reportingFailures(streams.out, streams.err,
                           [&] { return writeSurface(*gis, arguments, streams.err, messages); });
}

}  // namespace

// The options keep references into `arguments` and fill them in after this function has returned.
// The returned closure holds a share of the struct, so it must be kept through parsing and until
// the command has run.
CommandRun defineSurfaceCommand(CLI::App& command) {
  auto arguments = std::make_shared<SurfaceArguments>();
  command.add_option("INPUT", arguments->input, "Points file or raster")->required();
  // Neither --from nor --to is required on its own, since each replaces the other. The rule that
  // exactly one is given is enforced in runSurface, after parsing.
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
  // `prices` is handed over along with the option because a time makes sense as a limit when
  // --speeds makes the costs seconds: 30min is then 1800 and 1.5h is 5400.
  allowTimeUnits(
      command
          .add_option("--max-cost", arguments->maxCost,
                      "Leave out cells that cost more than C; with --speeds, seconds or a time: 90s, 30min, 1.5h")
          ->option_text("C")
          ->check(kCostText),
      arguments->prices);
  // Limiting the names here is what lets costFormOf test for float32 alone and take everything
  // else as float64.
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
