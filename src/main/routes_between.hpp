// The route command's --between form: the route between every ordered pair
// of some points, printed as rows of their costs or written as lines on the
// map.
#pragma once

#include <ostream>
#include <string>

#include "results/number_format.hpp"
#include "run/grid_reading.hpp"
#include "run/point_text.hpp"
#include "run/route_output.hpp"

namespace quorvane {

// The points to route between: an X,Y in `form` or a file of points (see
// readCells), whose name column or field names them.
struct BetweenPoints {
  std::string points;
  PointForm form = PointForm::kCells;
};

// Prints "from,to,cost", then one row for each ordered pair (i, j), i != j,
// in i-major order whose j can be reached from i: the points by their
// names where the list names every one (a name with a comma, a quote or a
// line break in double quotes, quotes doubled), else by their indices in
// the list from 0; the cost at `precision`. The pairs left out are counted
// in one note on `notes`. Throws InputError for a bad grid or point, fewer
// than two points, and when no pair has a route (nothing printed then).
void printRoutesBetween(const std::string& inputPath, const BetweenPoints& between, const GridReading& reading,
                        Precision precision, std::ostream& out, std::ostream& notes);

// Writes the same routes to `output` (RouteLineOutput::write) and says on
// `out` how many it wrote. Notes and errors as printRoutesBetween, and no
// file is written when no pair has a route.
void writeRoutesBetween(const std::string& inputPath, const BetweenPoints& between, const GridReading& reading,
                        const RouteLineOutput& output, std::ostream& out, std::ostream& notes);

}  // namespace quorvane
