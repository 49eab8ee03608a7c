// How GoogleTest shows a Point or a map position in a failure: "(x,y)", not raw bytes.
#pragma once

#include <ostream>

#include "grid/geo_reference.hpp"
#include "grid/point.hpp"

namespace quorvane {

inline void PrintTo(const Point& p, std::ostream* out) { *out << pointText(p); }
inline void PrintTo(const MapXY& p, std::ostream* out) { *out << mapPointText(p); }

}  // namespace quorvane
