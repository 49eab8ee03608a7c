// The route command: quorvane route POINTS X1,Y1 X2,Y2.
#include "main/route.hpp"

#include <CLI/CLI.hpp>

#include <memory>
#include <new>

#include "grid/dense_grid.hpp"
#include "grid/input_error.hpp"
#include "grid/points_file.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/memory_need.hpp"
#include "main/option_values.hpp"
#include "search/route_search.hpp"

namespace quorvane {

// Reads a points file, finds the least-cost route between two of its points and prints the cost
// and the path. defineRouteCommand binds the command line to printRoute, which checks the memory
// needed before it builds the grid, then checks that both ends are open before it searches.
// Printing starts after the search has ended, so a failure up to then leaves the output empty.
void printRoute(const std::string& pointsPath, Point from, Point to, Precision precision, std::ostream& out) {
  const PointsFile points = readPointsFile(pointsPath);
  const GridSize size = gridSizeOf(points);
  const std::uint64_t need = routeNeed(size);
  requireMemory(need, size, pointsPath);
  // Declared outside the try block so that the result outlives the grid, whose memory is released
  // before printing.
  SearchResult route;
  try {
    const DenseGrid grid(points);
    grid.requireOpen(from, pointsPath);
    grid.requireOpen(to, pointsPath);
    route = findRoute(grid, from, to);
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, pointsPath) + ", and this process could not get it");
  }
  if (route.path.empty()) {
    out << "No route: " << pointText(to) << " cannot be reached from " << pointText(from) << ".\n";
    return;
  }
  char cost[32];
  out << "Least cost from " << pointText(from) << " to " << pointText(to) << ": ";
  // formatDouble returns the end of what it wrote, so the difference is the text's length and no
  // terminator is needed.
  out.write(cost, formatDouble(cost, route.cost, precision) - cost);
  out << "\nRoute of " << route.path.size() << (route.path.size() == 1 ? " point:\n" : " points:\n");
  for (const Point p : route.path) out << p.x << ',' << p.y << '\n';
}

CommandRun defineRouteCommand(CLI::App& command) {
  struct Arguments {
    std::string points;
    std::string from;
    std::string to;
    std::string precision = "6";
  };
  // The options write into these fields while parsing and the returned function reads them later,
  // after this one has returned, so they share ownership.
  auto arguments = std::make_shared<Arguments>();
  command.add_option("POINTS", arguments->points, "Points file")->required();
  command.add_option("FROM", arguments->from, "Start X,Y")->required()->check(kPointText);
  command.add_option("TO", arguments->to, "Goal X,Y")->required()->check(kPointText);
  command.add_option("--precision", arguments->precision, "Significant digits of the cost, or 'full'")
      ->check(kPrecisionText);
  return [arguments](const CommandStreams& streams) {
    return reportingFailures(streams.out, streams.err, false, [&] {
      // Dereferencing without a test relies on kPointText having accepted both texts during
      // parsing.
      printRoute(arguments->points, *parsePoint(arguments->from), *parsePoint(arguments->to),
                 precisionFrom(arguments->precision), streams.out);
      return kExitSuccess;
    });
  };
}

}  // namespace quorvane
