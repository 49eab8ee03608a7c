// Straight-line distances between grid positions, exact for any pair of 32-bit coordinates.
#pragma once

#include "grid/point.hpp"

namespace quorvane {

// sqrt of the exact integer dx^2 + dy^2 (rounded once to double): the A*
// heuristic. sqrt(2) here is the same double as the diagonal step price, so
// the heuristic never exceeds the cost of the cheapest path.
double euclideanDistance(Point a, Point b);

// sqrt(double(dx)^2 + double(dy)^2) with 64-bit differences: the distance
// column of the results file. Equal to euclideanDistance() whenever the sum
// of squares is exact in a double (any grid this tool can hold).
double straightLineDistance(Point a, Point b);

}  // namespace quorvane
