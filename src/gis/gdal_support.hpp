// gdalSupport: the GIS library's functions gathered into the seam's table,
// for whichever way the program takes them (linked in, or as its module).
#pragma once

#include "gis/gis_support.hpp"

namespace quorvane {

const GisSupport& gdalSupport();

}  // namespace quorvane
