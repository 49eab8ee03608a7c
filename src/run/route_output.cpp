// RouteLineOutput: the line file claimed, then the routes written to it.
#include "run/route_output.hpp"

#include <utility>

#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

RouteLineOutput::RouteLineOutput(const GisSupport& gis, std::string linePath, const std::vector<std::string>& inputs,
                                 bool escape)
    : gis_(gis), path_(std::move(linePath)), guard_({{path_, escape ? "route lines" : "route line"}}, inputs) {}

void RouteLineOutput::write(const FoundRoute& found, const std::string& pointsPath) const {
  if (found.path.empty()) {
    throw InputError(noRouteText(found.from, found.to) + " in " + quotedName(pointsPath) + "; nothing written");
  }
  gis_.writeRouteLine(path_, found.path, found.cost, found.geo);
}

std::size_t RouteLineOutput::write(FoundEscapeRoutes& found) const {
  std::vector<RouteLine> lines;
  for (EscapeRoute& route : found.routes) {
    if (!route.cells.empty()) lines.push_back(RouteLine{std::move(route.cells), route.cost});
  }
  gis_.writeRouteLines(path_, lines, found.geo,
                       found.fromRaster ? EndCoordinates::kMapCoordinates : EndCoordinates::kCellIndices);
  return lines.size();
}

}  // namespace quorvane
