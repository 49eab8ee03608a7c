// Escape routes from the command line: the routes findEscapeRoutesIn finds,
// the sources that reach no target noted, and the routes printed or handed
// to the route output.
#include "main/escape_routes.hpp"

#include "main/route_command.hpp"
#include "main/sweep_watch.hpp"
#include "results/unreached_sources.hpp"
#include "run/route_job.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Every source's route; notes on `notes` each source that reaches no
// target, or throws InputError when none does.
FoundEscapeRoutes findRoutes(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                             std::ostream& notes, const char* nothing) {
  // Only the signals' flag while the grid and the ends are read: this
  // search shows no progress line.
  SweepWatch watch(notes, true);
  FoundEscapeRoutes found = findEscapeRoutesIn(inputPath, ends, reading, watch);
  std::size_t unreached = 0;
  for (const EscapeRoute& route : found.routes) unreached += route.cells.empty() ? 1 : 0;
  if (unreached == found.routes.size()) {
    throw InputError("no target can be reached from " +
                     (unreached == 1 ? pointText(found.ends.sources.front().cell)
                                     : "any of the " + std::to_string(unreached) + " sources") +
                     " in " + quotedName(inputPath) + "; " + nothing);
  }
  for (std::size_t k = 0; k < found.routes.size(); ++k) {
    if (!found.routes[k].cells.empty()) continue;
    const ListedCell& source = found.ends.sources[k];
    notes << "quorvane: note: no target can be reached from " << pointText(source.cell)
          << (source.where.empty() ? "" : " (" + escapedText(source.where) + ")") << "; it has no route\n";
  }
  notes << unreachedNote(unreached, found.routes.size(), "sources");
  return found;
}

}  // namespace
void printEscapeRoutes(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                       Precision precision, std::ostream& out, std::ostream& notes) {
  const FoundEscapeRoutes found = findRoutes(inputPath, ends, reading, notes, "nothing printed");
  for (const EscapeRoute& route : found.routes) {
    if (!route.cells.empty()) printRouteText(route.cells, route.cost, precision, out, found.lattice);
  }
}

void writeEscapeRoutes(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                       const RouteLineOutput& output, std::ostream& out, std::ostream& notes) {
  FoundEscapeRoutes found = findRoutes(inputPath, ends, reading, notes, "nothing written");
  const std::size_t written = output.write(found, !ends.nameField.empty());
  out << written << (written == 1 ? " route" : " routes") << " written to " << output.path() << "\n";
}

}  // namespace quorvane
