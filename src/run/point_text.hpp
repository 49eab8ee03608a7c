// A point given as text on the command line, "X,Y": in cell indices or in
// map coordinates, as --coords says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "grid/point.hpp"

namespace quorvane {

// How a point given as text is read (--coords): cell indices, or map
// coordinates in the grid's units.
enum class PointForm { kCells, kMap };

// "X,Y" with two whole numbers, as cell indices are given; nullopt otherwise.
std::optional<Point> parseCellText(std::string_view text);

// True when `given` has the shape of a point given as text, "X,Y" with two
// numbers, whatever the form: such text never names a file.
bool looksLikePointText(const std::string& given);

// True when `given` is a cell X,Y under `form`, which needs no grid to read
// (the caller checks it; see readCells). A caller may then skip building
// the grid's cells and pass a PointsGrid with none.
bool isCellText(const std::string& given, PointForm form);

}  // namespace quorvane
