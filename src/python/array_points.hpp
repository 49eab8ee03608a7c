// Turning a 2-D array of flow angles into the rows a points file would hold.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "grid/points_file.hpp"

namespace quorvane::python {

// `angles` holds height x width values indexed [y][x] (row y = 0 first, so y
// grows upward as in a points file); `blocked`, when not empty, is a mask of
// the same shape whose true cells are rock. NaN is rock too, and an angle of
// kBlockedCell blocks its cell as in a points file. Fractions are truncated
// toward zero, as "45.7" reads as 45 from a file.
//
// The rows are the open cells from the bottom-left, y = 0 first and x
// increasing, which is the order of the open points; maxX and maxY span the
// whole array even where its edges are rock.
//
// Throws InputError for an empty array, one of more than kMaxGridCells cells,
// or an angle that is infinite or outside the 32-bit range (naming the cell).
//
// Under any convention but plain, each value is read in `convention` and
// stored as its folded flow (see flow_angles.hpp): fractions kept, any range,
// and rock only where NaN, masked or (d8, grass, taudem) not a code; grass's
// 0, a cell with no direction, is refused (InputError naming the cell).
//
// Under every convention a value equal to `noData`, when given, is rock.
PointsFile pointsFromArray(std::span<const double> angles, std::span<const bool> blocked, std::size_t height,
                           std::size_t width, AngleConvention convention = AngleConvention::kPlain,
                           std::optional<double> noData = std::nullopt);

}  // namespace quorvane::python
