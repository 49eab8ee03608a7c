// The route command: quorvane route POINTS X1,Y1 X2,Y2 [-o LINE], or
// quorvane route POINTS --from SOURCES --to TARGETS [-o LINES].
#include "main/route_command.hpp"

#include <CLI/CLI.hpp>

#include <memory>
#include <new>
#include <utility>

#include "gis/gis_support.hpp"
#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "grid/open_points.hpp"
#include "main/command_messages.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/escape_routes.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "main/progress.hpp"
#include "main/terminal.hpp"
#include "results/output_target.hpp"
#include "run/grid_input.hpp"
#include "run/memory_need.hpp"
#include "run/read_cells.hpp"
#include "search/route_search.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

std::string noRouteText(Point from, Point to) {
  return "No route: " + pointText(to) + " cannot be reached from " + pointText(from);
}

// The grid as `read` (readGridCells or readGridInput) reads it, answering
// Ctrl-C and SIGTERM while it waits (for the writer of a FIFO named as the
// points file, say) or reads; the search after it ends at a signal as any
// program does.
template <typename Read>
auto readInterruptibly(const Read& read, const std::string& pointsPath, const GridReading& reading) {
  const InterruptibleWait wait;
  auto input = read(pointsPath, &wait.stop(), reading);
  // A signal just after the last look at the flag asked to stop all the same.
  if (wait.stop().load()) {
    throw Interrupted("interrupted while reading the points file; nothing was computed or written");
  }
  return input;
}

GridCells readRouteCells(const std::string& pointsPath, const GridReading& reading) {
  return readInterruptibly(readGridCells, pointsPath, reading);
}

// The flow of `p` on a raster's cells, refused as DenseGrid::requireOpen
// refuses a point that is not open.
std::int32_t openFlowOf(const RasterCells& raster, Point p, const std::string& pointsPath) {
  const auto width = static_cast<std::size_t>(raster.width);
  const std::optional<std::size_t> cell = openCellIndex(raster.values, width, p);
  if (!cell) throw InputError(notOpenPointText(p, raster.values, width, pointsPath));
  return raster.values[*cell];
}

// The two ends as cells of the grid `onGrid`, each checked by `requireOpen`
// (which throws InputError naming the cell), an error prefixed with where a
// file names the cell.
template <typename RequireOpen>
std::pair<Point, Point> routeEndsOn(const PointsGrid& onGrid, const RouteEnds& ends, const RequireOpen& requireOpen) {
  Point cells[2];
  for (int end = 0; end < 2; ++end) {
    const std::string& given = end == 0 ? ends.from : ends.to;
    const char* option = end == 0 ? "FROM" : "TO";
    const std::vector<ListedCell> listed = readCells(PointsGiven{given, option, ends.form, ""}, onGrid);
    cells[end] = soleEndpoint(listed, given, option);
    try {
      requireOpen(cells[end]);
    } catch (const InputError& error) {
      throw InputError(endpointPrefix(listed.front()) + error.what());
    }
  }
  return {cells[0], cells[1]};
}

struct FoundRoute {
  Point from;
  Point to;
  SearchResult route;
  GeoReference geo;
};

// The route on the grid at `pointsPath`: over a raster's cells as read, or
// over the DenseGrid of anything else, with the sweep's progress on `progress`
// unless `quiet`.
FoundRoute routeIn(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading,
                   std::ostream& progress, bool quiet) {
  FoundRoute found;
  GridSize size;
  std::uint64_t need = 0;
  // A points file, or a raster read otherwise than the standard way: checked
  // before a friction is read onto its points.
  GridReading checked = reading;
  checked.checkMemory = [&](const PointsFile& points) {
    size = gridSizeOf(points);
    need = routeNeed(size, listedRouteGrid(reading.stepRules()), !reading.frictionPath.empty());
    requireMemory(need, heldBytes(size, {}), size, pointsPath);
  };
  GridCells input = readRouteCells(pointsPath, checked);
  try {
    if (input.raster) {
      const RasterCells& raster = *input.raster;
      size = GridSize{static_cast<std::uint64_t>(raster.width), static_cast<std::uint64_t>(raster.height),
                      raster.values.size()};
      need = routeNeed(size, RouteGrid::kRasterCells);
      requireMemory(need, heldBytes(size, {.gis = true, .rasterCells = true}), size, pointsPath);
      const auto [from, to] =
          routeEndsOn(PointsGrid{raster.geo, raster.values}, ends, [&](Point p) { openFlowOf(raster, p, pointsPath); });
      found.from = from;
      found.to = to;
      const std::int32_t fromFlow = openFlowOf(raster, from, pointsPath);
      const SweepProgressLine line(raster.values.size(), progress,
                                   sweepProgressStyle(quiet, standardErrorIsTerminal(), raster.values.size()));
      found.route = findRouteOverCells(SurfaceCells{raster.values, static_cast<std::size_t>(raster.width)}, from,
                                       fromFlow, to, reading.prices, RouteSweep{0, line.report()});
      found.geo = raster.geo;
      return found;
    }
    found.geo = std::move(input.listed->geo);
    const DenseGrid grid(input.listed->points);
    input.listed->points = PointsFile();  // the grid holds all the route needs
    const auto [from, to] =
        routeEndsOn(PointsGrid{found.geo, grid.values()}, ends, [&](Point p) { grid.requireOpen(p, pointsPath); });
    found.from = from;
    found.to = to;
    const SweepProgressLine line(grid.openPoints().size(), progress,
                                 sweepProgressStyle(quiet, standardErrorIsTerminal(), grid.cellCount()));
    found.route = findRoute(grid, from, to, reading.prices, RouteSweep{0, line.report()});
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, pointsPath) + ", and this process could not get it");
  }
  return found;
}

}  // namespace

GridInput readRouteInput(const std::string& pointsPath, const GridReading& reading) {
  return readInterruptibly(readGridInput, pointsPath, reading);
}

void printRouteText(const std::vector<Point>& cells, double cost, Precision precision, std::ostream& out) {
  char costText[32];
  out << "Least cost from " << pointText(cells.front()) << " to " << pointText(cells.back()) << ": ";
  out.write(costText, formatDouble(costText, cost, precision) - costText);
  out << "\nRoute of " << cells.size() << (cells.size() == 1 ? " point:\n" : " points:\n");
  for (const Point p : cells) out << p.x << ',' << p.y << '\n';
}

void printRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading, Precision precision,
                std::ostream& out, std::ostream& progress, bool quiet) {
  const FoundRoute found = routeIn(pointsPath, ends, reading, progress, quiet);
  const SearchResult& route = found.route;
  const Point from = found.from;
  const Point to = found.to;
  if (route.path.empty()) {
    out << noRouteText(from, to) << ".\n";
    return;
  }
  printRouteText(route.path, route.cost, precision, out);
}

void writeRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading,
                const std::string& linePath, std::ostream& out, std::ostream& progress, bool quiet) {
  const FoundRoute found = routeIn(pointsPath, ends, reading, progress, quiet);
  const SearchResult& route = found.route;
  const Point from = found.from;
  const Point to = found.to;
  if (route.path.empty())
    throw InputError(noRouteText(from, to) + " in " + quotedName(pointsPath) + "; nothing written");
  gisSupport()->writeRouteLine(linePath, route.path, route.cost, found.geo);
  out << "Route of " << route.path.size() << (route.path.size() == 1 ? " point" : " points") << " written to "
      << linePath << "\n";
}

namespace {

// Which form a route command line asks for: one pair (FROM TO) or escape
// routes (--from --to), or, when it mixes or halves them, the one line
// saying so.
struct RouteForm {
  bool escape = false;
  std::string refusal;
};

RouteForm routeFormOf(bool from, bool to, bool fromOption, bool toOption) {
  if ((from || to) && (fromOption || toOption)) {
    return {false, "route takes FROM TO for one route, or --from and --to for a route from each source, not both"};
  }
  if (fromOption || toOption) {
    if (fromOption && toOption) return {true, ""};
    return {true, fromOption ? "route --from needs --to, the targets to route to"
                             : "route --to needs --from, the sources to route from"};
  }
  if (from && to) return {false, ""};
  return {false, "route needs FROM and TO, or --from and --to"};
}

}  // namespace

namespace {

struct RouteArguments {
  std::string points;
  RouteEnds ends;
  EscapeEnds escape;
  std::string coords = "cells";
  std::string precision = "6";
  std::string line;
  std::string prices;
  GridOptions grid;
  bool quiet = false;
};

// The one route (FROM TO) or every source's route (--from --to), printed or
// written as lines.
ExitStatus runRoute(const RouteArguments& arguments, const RouteForm& form, const CommandStreams& streams) {
  RouteEnds ends = arguments.ends;
  ends.form = pointFormFrom(arguments.coords);
  EscapeEnds escape = arguments.escape;
  escape.form = ends.form;
  const CommandMessages messages(streams, arguments.quiet);
  const GridReading reading = gridReadingFrom(arguments.grid, pricesFrom(arguments.prices), &messages.notes());
  installExitOnInterrupt();
  if (arguments.line.empty()) {
    return reportingFailures(streams.out, streams.err, [&] {
      const Precision digits = precisionFrom(arguments.precision);
      if (form.escape) {
        printEscapeRoutes(arguments.points, escape, reading, digits, streams.out, messages.notes());
      } else {
        printRoute(arguments.points, ends, reading, digits, streams.out, streams.err, arguments.quiet);
      }
      return kExitSuccess;
    });
  }
  if (gisSupport() == nullptr) {
    reportError(streams.err, missingGisSupport() + ", so it cannot write route lines");
    return kExitFailure;
  }
  return reportingFailures(streams.out, streams.err, [&] {
    // Before the search: a folder that is missing or closed, an input named
    // as the line, or another run writing it costs no sweep.
    const std::vector<std::string> inputs{arguments.points,  arguments.grid.friction, arguments.ends.from,
                                          arguments.ends.to, arguments.escape.from,   arguments.escape.to};
    const OutputGuard guard({{arguments.line, form.escape ? "route lines" : "route line"}}, inputs);
    if (form.escape) {
      writeEscapeRoutes(arguments.points, escape, reading, arguments.line, messages.closing(), messages.notes());
    } else {
      writeRoute(arguments.points, ends, reading, arguments.line, messages.closing(), streams.err, arguments.quiet);
    }
    return kExitSuccess;
  });
}

}  // namespace

CommandRun defineRouteCommand(CLI::App& command) {
  auto arguments = std::make_shared<RouteArguments>();
  command.add_option("POINTS", arguments->points, "Points file or raster")->required();
  CLI::Option* from =
      command.add_option("FROM", arguments->ends.from, "Source X,Y, or a file naming one point")->check(kEndpointText);
  CLI::Option* to =
      command.add_option("TO", arguments->ends.to, "Target X,Y, or a file naming one point")->check(kEndpointText);
  CLI::Option* fromOption = command
                                .add_option("--from", arguments->escape.from,
                                            "Instead of FROM TO: sources, each routed to its cheapest --to target")
                                ->option_text("X,Y|FILE")
                                ->check(kEndpointText);
  CLI::Option* toOption = command.add_option("--to", arguments->escape.to, "With --from: the targets")
                              ->option_text("X,Y|FILE")
                              ->check(kEndpointText);
  addCoordsOption(command, arguments->coords);
  CLI::Option* precision =
      command.add_option("--precision", arguments->precision, "Significant digits of the cost, or 'full'")
          ->check(kPrecisionText);
  command
      .add_option("-o,--output", arguments->line,
                  "Write the route (with --from, every route) as a line in map coordinates instead of text "
                  "(needs GDAL)")
      ->option_text("FILE.gpkg|FILE.geojson")
      ->check(kRouteLineName)
      ->excludes(precision);
  addPricesOption(command, arguments->prices);
  addGridOptions(command, arguments->grid);
  command.add_flag("-q,--quiet", arguments->quiet,
                   "No progress line or notes, and with -o no closing message; the route itself and errors are "
                   "always printed");
  const auto formOf = [=] {
    return routeFormOf(from->count() > 0, to->count() > 0, fromOption->count() > 0, toOption->count() > 0);
  };
  // A usage error, which the command line reports with the usage text.
  command.parse_complete_callback([formOf] {
    const RouteForm form = formOf();
    if (!form.refusal.empty()) throw CLI::ValidationError(form.refusal);
  });
  return [arguments, formOf](const CommandStreams& streams) { return runRoute(*arguments, formOf(), streams); };
}

}  // namespace quorvane
