// Map points as CSV text: the header that marks a list of map coordinates, and
// its reader. Needs no GDAL, so a build without it still reads such lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gis/map_points.hpp"

namespace quorvane {

// True when the first line of `text` names a column X and a column Y, in
// capitals and exactly (blanks around a name and double quotes are dropped; a
// UTF-8 byte order mark is skipped). A list of cell indices is headed x,y or
// anything else, so the capitals are what mark a list of map coordinates.
bool namesMapColumns(std::string_view text);

// Parses CSV text: a header line naming columns X and Y (in any case; a name
// in capitals wins over the same name in lower case; other columns ignored,
// double-quoted fields allowed), then one point per line; blank lines are
// skipped. Each point is labelled "path:line". `path` only names the file in
// labels and messages. Throws InputError naming the file (and the line) when
// a column is missing or a value is not a finite number.
std::vector<MapPoint> parseMapPointsCsv(std::string_view text, const std::string& path);

// "X,Y": two finite decimal numbers (a sign and an exponent allowed) around
// one comma, as a map point is given on the command line; nullopt otherwise.
std::optional<MapXY> parseMapPointText(std::string_view text);

// Reads the file at `path` (as a list of points is read) and parses it as above.
std::vector<MapPoint> readMapPointsCsv(const std::string& path);

}  // namespace quorvane
