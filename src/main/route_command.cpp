// The route command: quorvane route POINTS X1,Y1 X2,Y2 [-o LINE],
// quorvane route POINTS --from SOURCES --to TARGETS [-o LINES], or
// quorvane route POINTS --between POINTS [-o LINES].
#include "main/route_command.hpp"

#include <CLI/CLI.hpp>

#include <memory>

#include "gis/gis_support.hpp"
#include "main/command_messages.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/escape_routes.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "main/routes_between.hpp"
#include "main/sweep_watch.hpp"

namespace quorvane {

namespace {

// A cell as the points file names it: its indices, or its position on the lattice.
std::string placedText(Point p, const CellPlacement& lattice) {
  // On a standard lattice the indices are the coordinates, so cell (3, 4) prints as "3,4" without
  // passing through floating point. On another lattice the indices are first turned into a map
  // position.
  if (lattice.standard()) return std::to_string(p.x) + "," + std::to_string(p.y);
  const MapXY at = latticePosition(lattice, p);
  return shortestText(at.x) + "," + shortestText(at.y);
}

}  // namespace

// Both ends in the heading are taken from the route itself, with front() and back(), which are
// undefined on an empty vector. A caller must therefore deal with an unreachable target first, as
// printRoute does.
void printRouteText(const std::vector<Point>& cells, double cost, Precision precision, std::ostream& out,
                    const CellPlacement& lattice) {
  char costText[32];
  out << "Least cost from (" << placedText(cells.front(), lattice) << ") to (" << placedText(cells.back(), lattice)
      << "): ";
  // formatDouble returns the end of the text it put in the buffer, so the difference is its
  // length. The text is written by that length and needs no terminating zero.
  out.write(costText, formatDouble(costText, cost, precision) - costText);
  out << "\nRoute of " << cells.size() << (cells.size() == 1 ? " point:\n" : " points:\n");
  for (const Point p : cells) out << placedText(p, lattice) << '\n';
}

// Searches first and prints afterwards, so when findOneRoute throws, nothing of the answer has
// reached `out`. Progress has a stream of its own, which keeps it out of the route text.
void printRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading, Precision precision,
                std::ostream& out, std::ostream& progress, bool quiet) {
  SweepWatch watch(progress, quiet);
  const FoundRoute found = findOneRoute(pointsPath, ends, reading, watch);
  // An empty path is how the search says that the target cannot be reached. Here that is an
  // answer, not an error: the function returns normally and runRoute still ends with kExitSuccess.
  if (found.path.empty()) {
    out << noRouteText(found.from, found.to) << ".\n";
    return;
  }
  printRouteText(found.path, found.cost, precision, out, found.lattice);
}

// Unlike printRoute, this has no branch of its own for an empty path: the result goes to
// output.write as it is. The closing message comes after the write, so a write that throws is not
// followed by a claim of success.
void writeRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading,
                const RouteLineOutput& output, std::ostream& out, std::ostream& progress, bool quiet) {
  SweepWatch watch(progress, quiet);
  const FoundRoute found = findOneRoute(pointsPath, ends, reading, watch);
  output.write(found, pointsPath);
  out << "Route of " << found.path.size() << (found.path.size() == 1 ? " point" : " points") << " written to "
      << output.path() << "\n";
}

namespace {

// Which form a route command line asks for: one pair (FROM TO), escape
// routes (--from --to) or the routes between some points (--between), or,
// when it mixes or halves them, the one line saying so.
enum class RouteKind { kOne, kEscape, kBetween };
// An empty `refusal` means that the command line is usable. When it holds text, `kind` is not to
// be acted on, so it has to be tested before the form is run; the parse callback in
// defineRouteCommand does this.
struct RouteForm {
  RouteKind kind = RouteKind::kOne;
  std::string refusal;
};

// Decides from which arguments were given, not from their values. The order of the tests matters:
// mixtures are refused before halves, so each later test can rely on the earlier ones having ruled
// the other forms out.
RouteForm routeFormOf(bool from, bool to, bool fromOption, bool toOption, bool between) {
  if (between) {
    if (from || to || fromOption || toOption) {
      return {RouteKind::kBetween, "route --between takes the points to route between, not FROM TO, --from or --to"};
    }
    return {RouteKind::kBetween, ""};
  }
  // Tested before the missing-half case below. With FROM and --from both given, the later test
  // would ask for --to, although the real trouble is that two forms are mixed.
  if ((from || to) && (fromOption || toOption)) {
    return {RouteKind::kOne,
            "route takes FROM TO for one route, or --from and --to for a route from each source, not both"};
  }
  if (fromOption || toOption) {
    // Given --from alone, fromOption is true and toOption false, so the refusal asks for --to;
    // given --to alone, it asks for --from.
    if (fromOption && toOption) return {RouteKind::kEscape, ""};
    return {RouteKind::kEscape, fromOption ? "route --from needs --to, the targets to route to"
                                           : "route --to needs --from, the sources to route from"};
  }
  // No options are left at this point, so the last return covers a lone FROM, a lone TO and
  // neither of them.
  if (from && to) return {RouteKind::kOne, ""};
  return {RouteKind::kOne, "route needs FROM and TO, or --from and --to"};
}

}  // namespace

namespace {

// The command line writes into these fields, and the initial values stand for options left out.
// Texts such as `coords` and `precision` are converted when the command runs. The ends of the
// forms not chosen stay empty, as does `line` without -o.
struct RouteArguments {
  std::string points;
  RouteEnds ends;
  EscapeEnds escape;
  BetweenPoints between;
  std::string coords = "cells";
  std::string precision = "6";
  std::string line;
  PriceTexts prices;
  GridOptions grid;
  bool quiet = false;
};

// The routes the form asks for, printed as text.
void printRoutes(const RouteArguments& arguments, const RouteForm& form, const GridReading& reading,
                 const CommandStreams& streams, const CommandMessages& messages) {
  const Precision digits = precisionFrom(arguments.precision);
  const PointForm pointForm = pointFormFrom(arguments.coords);
  if (form.kind == RouteKind::kEscape) {
    // The arguments are const and hold --coords as text, so each form works on its own copy of its
    // ends with the parsed point form filled in.
    EscapeEnds escape = arguments.escape;
    escape.form = pointForm;
    printEscapeRoutes(arguments.points, escape, reading, digits, streams.out, messages.notes());
  } else if (form.kind == RouteKind::kBetween) {
    const BetweenPoints between{arguments.between.points, pointForm};
    printRoutesBetween(arguments.points, between, reading, digits, streams.out, messages.notes());
  } else {
    RouteEnds ends = arguments.ends;
    ends.form = pointForm;
    // The single route takes the error stream and `quiet` separately, because printRoute builds
    // its own SweepWatch from them. The other two forms are given the notes stream instead.
    printRoute(arguments.points, ends, reading, digits, streams.out, streams.err, arguments.quiet);
  }
}

// The routes the form asks for, written as lines to -o.
void writeRoutes(const RouteArguments& arguments, const RouteForm& form, const GridReading& reading,
                 const CommandMessages& messages, const CommandStreams& streams) {
  // Before the search: a folder that is missing or closed, an input named
  // as the line, or another run writing it costs no sweep.
  std::vector<std::string> inputs{arguments.points,        arguments.grid.friction, arguments.ends.from,
                                  arguments.ends.to,       arguments.escape.from,   arguments.escape.to,
                                  arguments.between.points};
  // Barriers can be any number of files, so they are appended after the fixed list. Inputs that
  // were not given stay in that list as empty strings.
  inputs.insert(inputs.end(), arguments.grid.barriers.begin(), arguments.grid.barriers.end());
  // Dereferencing gisSupport() relies on runRoute having returned already when it is null. The
  // last argument is true for the two forms that can yield several routes and false for FROM TO.
  const RouteLineOutput output(*gisSupport(), arguments.line, inputs, form.kind != RouteKind::kOne);
  const PointForm pointForm = pointFormFrom(arguments.coords);
  if (form.kind == RouteKind::kEscape) {
    EscapeEnds escape = arguments.escape;
    escape.form = pointForm;
    writeEscapeRoutes(arguments.points, escape, reading, output, messages.closing(), messages.notes());
  } else if (form.kind == RouteKind::kBetween) {
    const BetweenPoints between{arguments.between.points, pointForm};
    writeRoutesBetween(arguments.points, between, reading, output, messages.closing(), messages.notes());
  } else {
    RouteEnds ends = arguments.ends;
    ends.form = pointForm;
    writeRoute(arguments.points, ends, reading, output, messages.closing(), streams.err, arguments.quiet);
  }
}

// The one route (FROM TO), every source's route (--from --to) or the routes
// between some points (--between), printed or written as lines.
ExitStatus runRoute(const RouteArguments& arguments, const RouteForm& form, const CommandStreams& streams) {
  const CommandMessages messages(streams, arguments.quiet);
  const GridReading reading = gridReadingFrom(arguments.grid, arguments.prices, &messages.notes());
  installExitOnInterrupt();
  // Without -o the routes are printed, and this branch returns before the GIS check below, so that
  // check does not stand in the way of text output.
  if (arguments.line.empty()) {
    return reportingFailures(streams.out, streams.err, [&] {
      printRoutes(arguments, form, reading, streams, messages);
      return kExitSuccess;
    });
  }
  // This has to come before writeRoutes, which dereferences the pointer without testing it.
  if (gisSupport() == nullptr) {
    reportError(streams.err, missingGisSupport() + ", so it cannot write route lines");
    return kExitFailure;
  }
  return reportingFailures(streams.out, streams.err, [&] {
    writeRoutes(arguments, form, reading, messages, streams);
    return kExitSuccess;
  });
}

}  // namespace

// The options write into `arguments` by reference, and parsing happens after this function has
// returned. The returned closure shares ownership of the struct, so the caller must keep it until
// parsing is done and the command has run.
CommandRun defineRouteCommand(CLI::App& command) {
  auto arguments = std::make_shared<RouteArguments>();
  command.add_option("POINTS", arguments->points, "Points file or raster")->required();
  // FROM and TO are not marked required, since the other forms leave them out. routeFormOf checks
  // that they come as a pair.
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
  CLI::Option* between =
      command
          .add_option("--between", arguments->between.points,
                      "Instead of FROM TO: the route between every ordered pair of these points, by one sweep from "
                      "each (a name column or field names them)")
          ->option_text("POINTS")
          ->check(kEndpointText);
  addCoordsOption(command, arguments->coords);
  CLI::Option* precision =
      command.add_option("--precision", arguments->precision, "Significant digits of the cost, or 'full'")
          ->check(kPrecisionText);
  // The precision shapes printed text and is not passed on when lines are written, so giving both
  // is a usage error. The default of "6" does not count as giving --precision.
  CLI::Option* output =
      command
          .add_option(
              "-o,--output", arguments->line,
              "Write the route (with --from or --between, every route) as a line in map coordinates instead of text "
              "(needs GDAL)")
          ->option_text("FILE.gpkg|FILE.geojson")
          ->check(kRouteLineName)
          ->excludes(precision);
  // Needs --from and -o directly. A missing --to is caught as well, because routeFormOf refuses
  // --from without it.
  command
      .add_option("--name-field", arguments->escape.nameField,
                  "With --from, --to and -o: the CSV column or layer field that names the points of their files, "
                  "written as each route's from_name and to_name")
      ->option_text("FIELD")
      ->needs(fromOption)
      ->needs(output);
  addPricesOption(command, arguments->prices);
  addGridOptions(command, arguments->grid);
  command.add_flag("-q,--quiet", arguments->quiet,
                   "No progress line or notes, and with -o no closing message; the route itself and errors are "
                   "always printed");
  // Captures the option pointers by value and reads their counts when called, since the counts
  // mean nothing before parsing. The options belong to `command`, which must therefore outlive
  // this closure.
  const auto formOf = [=] {
    return routeFormOf(from->count() > 0, to->count() > 0, fromOption->count() > 0, toOption->count() > 0,
                       between->count() > 0);
  };
  // A usage error, which the command line reports with the usage text.
  command.parse_complete_callback([formOf] {
    const RouteForm form = formOf();
    if (!form.refusal.empty()) throw CLI::ValidationError(form.refusal);
  });
  // The form is worked out again here from the same counts. Its refusal is empty by now, because
  // the parse callback throws for one that is not.
  return [arguments, formOf](const CommandStreams& streams) { return runRoute(*arguments, formOf(), streams); };
}

}  // namespace quorvane
