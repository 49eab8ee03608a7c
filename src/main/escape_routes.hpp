// The route command's escape-route form: for every source, its route to the
// cheapest target, printed as text or written as lines on the map.
#pragma once

#include <ostream>
#include <string>

#include "results/number_format.hpp"
#include "run/escape_ends.hpp"
#include "run/grid_reading.hpp"
#include "run/route_output.hpp"

namespace quorvane {

// Prints each source's route as printRoute prints one, one after another in
// the sources' order: "Least cost from (x,y) to (x,y): C", "Route of N
// points:" and the points. A source from which no target can be reached is
// left out, with a note on `notes`. Throws InputError for a bad grid or end,
// and when no source reaches a target (nothing is printed then).
void printEscapeRoutes(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                       Precision precision, std::ostream& out, std::ostream& notes);

// Writes each source's route to `output` (RouteLineOutput::write). Notes
// and errors as printEscapeRoutes, and no file is written when no source
// reaches a target; says on `out` how many routes it wrote.
void writeEscapeRoutes(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                       const RouteLineOutput& output, std::ostream& out, std::ostream& notes);

}  // namespace quorvane
