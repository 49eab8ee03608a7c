// The route command: the least-cost route between two points, printed as
// text or written as a line on the map.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "grid/point.hpp"
#include "results/number_format.hpp"
#include "run/grid_reading.hpp"
#include "run/route_job.hpp"
#include "run/route_output.hpp"

namespace quorvane {

// One route as text: "Least cost from (x,y) to (x,y): C" at `precision`,
// "Route of N points:", then its cells (travel order, at least one), one
// "x,y" per line.
// The cells print as the points file names them: on `lattice` under
// --cell-size or --origin.
void printRouteText(const std::vector<Point>& cells, double cost, Precision precision, std::ostream& out,
                    const CellPlacement& lattice = {});

// Prints the least cost from `ends.from` to `ends.to` on the grid as `reading` reads it
// and prices its steps, and the points of
// the route, one "x,y" per line, or says that `to` cannot be reached.
// `pointsPath` is a points file or a raster. Both points must be open points
// of it. Throws InputError otherwise, for a file of ends naming more than one
// point, or for a bad file.
//
// The sweep's progress goes to `progress` where sweepProgressStyle shows it
// (standard error on a terminal, a large grid, not `quiet`).
void printRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading, Precision precision,
                std::ostream& out, std::ostream& progress, bool quiet);

// Writes the route to `output` (RouteLineOutput::write) and says so on
// `out`. Throws InputError as printRoute does and also when `to` cannot be
// reached; OutputError when the file cannot be written.
void writeRoute(const std::string& pointsPath, const RouteEnds& ends, const GridReading& reading,
                const RouteLineOutput& output, std::ostream& out, std::ostream& progress, bool quiet);

}  // namespace quorvane
