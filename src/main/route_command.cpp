// The route command: quorvane route POINTS X1,Y1 X2,Y2 [-o LINE].
#include "main/route_command.hpp"

#include <CLI/CLI.hpp>

#include <memory>
#include <new>
#include <tuple>
#include <utility>

#include "gis/gis_support.hpp"
#include "grid/dense_grid.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "run/grid_input.hpp"
#include "run/memory_need.hpp"
#include "search/route_search.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

std::string noRouteText(Point from, Point to) {
  return "No route: " + pointText(to) + " cannot be reached from " + pointText(from);
}

// The grid, read answering Ctrl-C and SIGTERM while it waits (for the writer
// of a FIFO named as the points file, say) or reads; the search after it
// ends at a signal as any program does.
GridInput readRouteInput(const std::string& pointsPath, const GridReading& reading) {
  const InterruptibleWait wait;
  GridInput input = readGridInput(pointsPath, &wait.stop(), reading);
  // A signal just after the last look at the flag asked to stop all the same.
  if (wait.stop().load()) {
    throw Interrupted("interrupted while reading the points file; nothing was computed or written");
  }
  return input;
}

// The two ends as open points of `grid`, which `geo` places on the map.
std::pair<Point, Point> routeEndsOn(const DenseGrid& grid, const GeoReference& geo, const RouteEnds& ends,
                                    const std::string& pointsPath) {
  const EndpointGrid onGrid{geo, grid.values()};
  Point cells[2];
  for (int end = 0; end < 2; ++end) {
    const std::string& given = end == 0 ? ends.from : ends.to;
    const char* option = end == 0 ? "FROM" : "TO";
    const std::vector<ListedCell> listed = readEndpoints(given, ends.form, onGrid, option);
    cells[end] = soleEndpoint(listed, given, option);
    try {
      grid.requireOpen(cells[end], pointsPath);
    } catch (const InputError& error) {
      throw InputError(endpointPrefix(listed.front()) + error.what());
    }
  }
  return {cells[0], cells[1]};
}

}  // namespace

void printRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading, Precision precision,
                std::ostream& out) {
  const GridInput input = readRouteInput(pointsPath, reading);
  const GridSize size = gridSizeOf(input.points);
  const std::uint64_t need = routeNeed(size);
  requireMemory(need, size, pointsPath);
  SearchResult route;
  Point from;
  Point to;
  try {
    const DenseGrid grid(input.points);
    std::tie(from, to) = routeEndsOn(grid, input.geo, ends, pointsPath);
    route = findRoute(grid, from, to, reading.prices);
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, pointsPath) + ", and this process could not get it");
  }
  if (route.path.empty()) {
    out << noRouteText(from, to) << ".\n";
    return;
  }
  char cost[32];
  out << "Least cost from " << pointText(from) << " to " << pointText(to) << ": ";
  out.write(cost, formatDouble(cost, route.cost, precision) - cost);
  out << "\nRoute of " << route.path.size() << (route.path.size() == 1 ? " point:\n" : " points:\n");
  for (const Point p : route.path) out << p.x << ',' << p.y << '\n';
}

void writeRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading,
                const std::string& linePath, std::ostream& out) {
  const GridInput input = readRouteInput(pointsPath, reading);
  const DenseGrid grid(input.points);
  const auto [from, to] = routeEndsOn(grid, input.geo, ends, pointsPath);
  const SearchResult route = findRoute(grid, from, to, reading.prices);
  if (route.path.empty())
    throw InputError(noRouteText(from, to) + " in " + quotedName(pointsPath) + "; nothing written");
  gisSupport()->writeRouteLine(linePath, route.path, route.cost, input.geo);
  out << "Route of " << route.path.size() << (route.path.size() == 1 ? " point" : " points") << " written to "
      << linePath << "\n";
}

CommandRun defineRouteCommand(CLI::App& command) {
  struct Arguments {
    std::string points;
    RouteEnds ends;
    std::string coords = "cells";
    std::string precision = "6";
    std::string line;
    std::string prices;
    GridOptions grid;
    bool quiet = false;
  };
  auto arguments = std::make_shared<Arguments>();
  command.add_option("POINTS", arguments->points, "Points file or raster")->required();
  command.add_option("FROM", arguments->ends.from, "Source X,Y, or a file naming one point")
      ->required()
      ->check(kEndpointText);
  command.add_option("TO", arguments->ends.to, "Target X,Y, or a file naming one point")
      ->required()
      ->check(kEndpointText);
  addCoordsOption(command, arguments->coords);
  CLI::Option* precision =
      command.add_option("--precision", arguments->precision, "Significant digits of the cost, or 'full'")
          ->check(kPrecisionText);
  command
      .add_option("-o,--output", arguments->line,
                  "Write the route as a line in map coordinates instead of text (needs GDAL)")
      ->option_text("FILE.gpkg|FILE.geojson")
      ->check(kRouteLineName)
      ->excludes(precision);
  addPricesOption(command, arguments->prices);
  addGridOptions(command, arguments->grid);
  command.add_flag("-q,--quiet", arguments->quiet, "With -o, no closing message; the route itself is always printed");
  return [arguments](const CommandStreams& streams) {
    RouteEnds ends = arguments->ends;
    ends.form = pointFormFrom(arguments->coords);
    const GridReading reading = gridReadingFrom(arguments->grid, pricesFrom(arguments->prices), &streams.err);
    if (arguments->line.empty()) {
      return reportingFailures(streams.out, streams.err, false, [&] {
        printRoute(arguments->points, ends, reading, precisionFrom(arguments->precision), streams.out);
        return kExitSuccess;
      });
    }
    if (gisSupport() == nullptr) {
      reportError(streams.err, missingGisSupport() + ", so it cannot write route lines");
      return kExitFailure;
    }
    return reportingFailures(streams.out, streams.err, false, [&] {
      NullStream silent;
      writeRoute(arguments->points, ends, reading, arguments->line, arguments->quiet ? silent.stream : streams.out);
      return kExitSuccess;
    });
  };
}

}  // namespace quorvane
