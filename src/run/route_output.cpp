// RouteLineOutput: the line file claimed, then the routes written to it.
#include "run/route_output.hpp"

#include <utility>

#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The name of the first target listed at `cell`.
const std::string& targetName(const EscapeEndCells& ends, Point cell) {
  // Static, so the reference returned for a cell without a name stays valid after the call.
  static const std::string kNone;
  // Bounded by both lists: with three targets and no names the loop never runs and the empty name
  // is returned.
  for (std::size_t k = 0; k < ends.targets.size() && k < ends.targetNames.size(); ++k) {
    if (ends.targets[k] == cell) return ends.targetNames[k];
  }
  return kNone;
}

}  // namespace

// guard_ is built from path_, not from linePath, which has been moved from by then; this needs
// path_ declared before guard_ in the class.
RouteLineOutput::RouteLineOutput(const GisSupport& gis, std::string linePath, const std::vector<std::string>& inputs,
                                 bool escape)
    : gis_(gis), path_(std::move(linePath)), guard_({{path_, escape ? "route lines" : "route line"}}, inputs) {}

void RouteLineOutput::write(const FoundRoute& found, const std::string& pointsPath) const {
  if (found.path.empty()) {
    throw InputError(noRouteText(found.from, found.to) + " in " + quotedName(pointsPath) + "; nothing written");
  }
  gis_.writeRouteLine(path_, found.path, found.cost, found.geo);
}

std::size_t RouteLineOutput::write(FoundEscapeRoutes& found, bool named) const {
  std::vector<RouteLine> lines;
  for (std::size_t k = 0; k < found.routes.size(); ++k) {
    EscapeRoute& route = found.routes[k];
    // A skipped source leaves no gap in the lines: if the second of three reaches no target, the
    // third is lines[1] but still sources[2], so names are looked up by k.
    if (route.cells.empty()) continue;
    RouteLine line{std::move(route.cells), route.cost};
    if (named) {
      line.fromName = found.ends.sources[k].name;
      // The last cell is read from the line because route.cells was moved into it above.
      line.toName = targetName(found.ends, line.cells.back());
    }
    lines.push_back(std::move(line));
  }
  gis_.writeRouteLines(path_, lines, found.geo,
                       found.fromRaster ? EndCoordinates::kMapCoordinates : EndCoordinates::kCellIndices, named);
  return lines.size();
}

std::size_t RouteLineOutput::write(FoundRoutesBetween& found) const {
  const bool named = found.named();
  std::vector<RouteLine> lines;
  lines.reserve(found.routes.size());
  for (PairRoute& route : found.routes) {
    // No check for empty cells here: findRoutesBetween counts unreachable pairs in `unreached` and
    // adds no route for them.
    RouteLine line{std::move(route.cells), route.cost};
    if (named) {
      line.fromName = found.points[route.from].name;
      line.toName = found.points[route.to].name;
    }
    lines.push_back(std::move(line));
  }
  gis_.writeRouteLines(path_, lines, found.geo,
                       found.fromRaster ? EndCoordinates::kMapCoordinates : EndCoordinates::kCellIndices, named);
  return lines.size();
}

}  // namespace quorvane
