// The points a command's endpoint option names (surface --from, route's FROM
// and TO, map --from and --to): one point given as text, in cell indices or
// in map coordinates as --coords says, or a file of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "run/listed_cells.hpp"

namespace quorvane {

// How a point given as text is read (--coords): cell indices, or map
// coordinates in the grid's units.
enum class PointForm { kCells, kMap };

// The grid endpoints are found on: its placement, and its cells row-major
// from the bottom row (a DenseGrid's values, or a raster's cells as read),
// geo.width * geo.height of them.
struct EndpointGrid {
  const GeoReference& geo;
  std::span<const std::int32_t> cells;
};

// True when `given` has the shape of a point given as text, "X,Y" with two
// numbers, whatever the form: such text never names a file.
bool looksLikePointText(const std::string& given);

// True when `given` is a cell X,Y under `form`, which needs no grid to read
// (the caller checks it; see readEndpoints). A caller may then skip building
// the grid's cells and pass an EndpointGrid with none.
bool isCellText(const std::string& given, PointForm form);

// The cells `given` names for `option` (as messages name it: "--from"), in order:
//  - "X,Y" (looksLikePointText): one point. Under kCells two whole numbers,
//    returned as they are with an empty `where`, for the caller to check and
//    word as it always has; under kMap two decimals in the grid's map units,
//    snapped to the cell holding them as a list's map points are
//    (snapToCells: outside the grid or on rock refused, naming `option`).
//  - anything else: a file, whose own kind tells how it names its points
//    (readListedCells), whatever `form` says. Its cell indices are returned
//    as they are, `where` naming the file and line; map points are snapped.
// Throws InputError for cell text that is not whole numbers, a file that
// cannot be read or names no point, and as readListedCells does; with `stop`,
// a file ends with Interrupted once it is set.
std::vector<ListedCell> readEndpoints(const std::string& given, PointForm form, const EndpointGrid& grid,
                                      const std::string& option, const std::atomic<bool>* stop = nullptr);

// The one cell of `endpoints`, which `given` named for `option`, for a
// command that takes one point there. Throws InputError when it names more.
Point soleEndpoint(const std::vector<ListedCell>& endpoints, const std::string& given, const std::string& option);

// What a message about `endpoint` begins with: "list.csv:4: " for a cell a
// file names, nothing for one given as text (its message is the command's own).
std::string endpointPrefix(const ListedCell& endpoint);

// "X,Y" with two whole numbers, as cell indices are given; nullopt otherwise.
std::optional<Point> parseCellText(std::string_view text);

}  // namespace quorvane
