// Naming a coordinate system the way GIS users do ("EPSG:32633", WKT, a
// PROJ string), as the WKT the grid's rasters carry.
#pragma once

#include <string>

namespace quorvane {

// The coordinate system `userInput` names, as WKT2 (the form rasters are read
// in); "" for "". Takes whatever GDAL's SetFromUserInput takes, files
// included, but never looks anything up over the network. Throws InputError
// naming `userInput` when GDAL knows no such coordinate system.
std::string coordinateSystemWkt(const std::string& userInput);

// "" when the coordinate systems `wkt` and `gridWkt` are the same, or either
// is "" (a raster without one takes the grid's); else how they differ, as an
// error line goes on after a file's name: "is in "A", but the grid is in "B"".
std::string coordinateSystemClash(const std::string& wkt, const std::string& gridWkt);

// How many metres a map unit of the coordinate system `wkt` is (1 for
// metres, 0.3048 for international feet); 0 when it has no linear unit: a
// geographic system (in degrees), none ("") or one GDAL cannot read.
double metresPerMapUnit(const std::string& wkt);

}  // namespace quorvane
