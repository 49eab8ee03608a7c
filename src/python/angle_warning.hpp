// The command line's note on plain angles, as a Python warning.
#pragma once

#include <string_view>

#include "grid/points_file.hpp"

namespace quorvane::python {

// How the warning tells a Python user to name another convention; an array
// may also hold a NoData value.
inline constexpr std::string_view kAnglesArgumentAdvice = "name them with angles='azimuth', 'math' or 'd8'";
inline constexpr std::string_view kArrayAnglesAdvice =
    "name them with angles='azimuth', 'math' or 'd8'; for a NoData value such as -32768, name it with nodata=";

// Under the plain convention, warns (UserWarning, once per call) when
// `points` hold flows the plain rule compares by plain difference, as the
// command line notes them. Raises what the warning raises where warnings are
// errors.
void warnOfPlainAngles(const PointsFile& points, std::string_view advice);

// Under d8, warns as the command line notes them of values that are no d8
// code (strayD8Note), naming angles='grass' and 'taudem'.
void warnOfStrayCodes(const PointsFile& points);

}  // namespace quorvane::python
