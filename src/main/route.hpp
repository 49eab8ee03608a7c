// The route command: the least-cost route between two points, with its path.
#pragma once

#include <ostream>
#include <string>

#include "grid/point.hpp"
#include "results/number_format.hpp"

namespace quorvane {

// Prints the least cost from `from` to `to` and the points of the route, one
// "x,y" per line, or says that `to` cannot be reached. Both must be open
// points of the file. Throws InputError otherwise or for a bad file.
void printRoute(const std::string& pointsPath, Point from, Point to, Precision precision, std::ostream& out);

}  // namespace quorvane
