// The route command: quorvane route POINTS X1,Y1 X2,Y2 [-o LINE], or
// quorvane route POINTS --from SOURCES --to TARGETS [-o LINES].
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
#include "main/escape_routes.hpp"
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

GridInput readRouteInput(const std::string& pointsPath, const GridReading& reading) {
  const InterruptibleWait wait;
  GridInput input = readGridInput(pointsPath, &wait.stop(), reading);
  // A signal just after the last look at the flag asked to stop all the same.
  if (wait.stop().load()) {
    throw Interrupted("interrupted while reading the points file; nothing was computed or written");
  }
  return input;
}

void printRouteText(const std::vector<Point>& cells, double cost, Precision precision, std::ostream& out) {
  char costText[32];
  out << "Least cost from " << pointText(cells.front()) << " to " << pointText(cells.back()) << ": ";
  out.write(costText, formatDouble(costText, cost, precision) - costText);
  out << "\nRoute of " << cells.size() << (cells.size() == 1 ? " point:\n" : " points:\n");
  for (const Point p : cells) out << p.x << ',' << p.y << '\n';
}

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
  printRouteText(route.path, route.cost, precision, out);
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

CommandRun defineRouteCommand(CLI::App& command) {
  struct Arguments {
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
  auto arguments = std::make_shared<Arguments>();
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
  command.add_flag("-q,--quiet", arguments->quiet, "With -o, no closing message; the route itself is always printed");
  const auto formOf = [=] {
    return routeFormOf(from->count() > 0, to->count() > 0, fromOption->count() > 0, toOption->count() > 0);
  };
  // A usage error, which the command line reports with the usage text.
  command.parse_complete_callback([formOf] {
    const RouteForm form = formOf();
    if (!form.refusal.empty()) throw CLI::ValidationError(form.refusal);
  });
  return [arguments, formOf](const CommandStreams& streams) {
    const RouteForm form = formOf();
    RouteEnds ends = arguments->ends;
    ends.form = pointFormFrom(arguments->coords);
    EscapeEnds escape = arguments->escape;
    escape.form = ends.form;
    const GridReading reading = gridReadingFrom(arguments->grid, pricesFrom(arguments->prices), &streams.err);
    if (arguments->line.empty()) {
      return reportingFailures(streams.out, streams.err, false, [&] {
        const Precision digits = precisionFrom(arguments->precision);
        if (form.escape) {
          printEscapeRoutes(arguments->points, escape, reading, digits, streams.out, streams.err);
        } else {
          printRoute(arguments->points, ends, reading, digits, streams.out);
        }
        return kExitSuccess;
      });
    }
    if (gisSupport() == nullptr) {
      reportError(streams.err, missingGisSupport() + ", so it cannot write route lines");
      return kExitFailure;
    }
    return reportingFailures(streams.out, streams.err, false, [&] {
      NullStream silent;
      std::ostream& closing = arguments->quiet ? silent.stream : streams.out;
      if (form.escape) {
        writeEscapeRoutes(arguments->points, escape, reading, arguments->line, closing, streams.err);
      } else {
        writeRoute(arguments->points, ends, reading, arguments->line, closing);
      }
      return kExitSuccess;
    });
  };
}

}  // namespace quorvane
