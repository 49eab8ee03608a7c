// RouteLineOutput: the route command's file, one route or every source's
// escape route written as lines on the map through the GIS seam. The
// program declares the option and says what was written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gis/gis_support.hpp"
#include "results/output_target.hpp"
#include "run/route_job.hpp"
#include "run/routes_between.hpp"

namespace quorvane {

class RouteLineOutput {
 public:
  // Claims `linePath` (.gpkg or .geojson) before any search: checked against
  // `inputs` and locked (OutputGuard), so that a missing folder, an input
  // named as the line or another run writing it costs no sweep. `escape`:
  // the lines of escape routes rather than one route. Throws OutputError.
  RouteLineOutput(const GisSupport& gis, std::string linePath, const std::vector<std::string>& inputs, bool escape);

  const std::string& path() const { return path_; }

  // Writes `found` as a LineString through its cells' map positions, with
  // its cost. Throws InputError, naming `pointsPath`, when it has no route,
  // so that no run ends well without its file; OutputError when the file
  // cannot be written.
  void write(const FoundRoute& found, const std::string& pointsPath) const;

  // Writes each found route that reaches a target as a LineString feature,
  // in the sources' order (see writeRouteLines): its ends in map coordinates
  // for a raster, in cell indices for a points file; its cost and its number
  // of cells. Takes the routes' cells. Returns how many it wrote; none
  // reaching a target is refused by writeRouteLines. `named`: each line
  // also carries its source's name and its target's (from_name, to_name).
  std::size_t write(FoundEscapeRoutes& found, bool named) const;

  // Writes each route between two of the points as a LineString feature, in
  // their order, with their ends as the escape routes' and, when the list
  // names its points, each end's name (from_name, to_name). Takes the
  // routes' cells. Returns how many it wrote; none is refused by
  // writeRouteLines.
  std::size_t write(FoundRoutesBetween& found) const;

 private:
  const GisSupport& gis_;
  std::string path_;
  OutputGuard guard_;
};

}  // namespace quorvane
