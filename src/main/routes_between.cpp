// Routes between points from the command line: the routes findRoutesBetween
// finds, the pairs with no route counted in a note, and the rows printed or
// the routes handed to the route output.
#include "main/routes_between.hpp"

#include <algorithm>

#include "grid/csv_fields.hpp"
#include "main/sweep_watch.hpp"
#include "run/routes_between.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Every pair's route; notes how many pairs have none, or throws InputError
// when not one has.
FoundRoutesBetween findPairs(const std::string& inputPath, const BetweenPoints& between, const GridReading& reading,
                             std::ostream& notes, const char* nothing) {
  // The signals' flag while the grid and the points are read, and each
  // sweep's progress line where one is shown.
  SweepWatch watch(notes, false);
  FoundRoutesBetween found = findRoutesBetween(inputPath, between.points, between.form, reading, watch);
  const std::size_t pairs = found.routes.size() + found.unreached;
  if (found.routes.empty()) {
    throw InputError("no point of " + escapedText(between.points) + " can be reached from another in " +
                     quotedName(inputPath) + "; " + nothing);
  }
  if (found.unreached > 0) {
    notes << "quorvane: note: " << found.unreached << " of " << pairs
          << " ordered pairs have no route (the second point cannot be reached from the first); they are left out\n";
  }
  return found;
}

}  // namespace

void printRoutesBetween(const std::string& inputPath, const BetweenPoints& between, const GridReading& reading,
                        Precision precision, std::ostream& out, std::ostream& notes) {
  const FoundRoutesBetween found = findPairs(inputPath, between, reading, notes, "nothing printed");
  const bool byName = std::ranges::all_of(found.points, [](const ListedCell& point) { return !point.name.empty(); });
  const auto nameOf = [&](std::size_t k) { return byName ? quotedField(found.points[k].name) : std::to_string(k); };
  std::string rows = "from,to,cost\n";
  char costText[32];
  for (const PairRoute& route : found.routes) {
    rows += nameOf(route.from) + ',' + nameOf(route.to) + ',';
    rows.append(costText, formatDouble(costText, route.cost, precision));
    rows += '\n';
  }
  out << rows;
}

void writeRoutesBetween(const std::string& inputPath, const BetweenPoints& between, const GridReading& reading,
                        const RouteLineOutput& output, std::ostream& out, std::ostream& notes) {
  FoundRoutesBetween found = findPairs(inputPath, between, reading, notes, "nothing written");
  const std::size_t written = output.write(found);
  out << written << (written == 1 ? " route" : " routes") << " written to " << output.path() << "\n";
}

}  // namespace quorvane
