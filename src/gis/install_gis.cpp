// The GIS library linked in as the raster and vector support: linking this
// object in (the tests do) fills the seam's slot as the program starts.
#include "gis/gdal_support.hpp"
#include "gis/gis_support.hpp"

namespace quorvane {
namespace {

[[maybe_unused]] const bool kInstalled = (installedGisSupport() = &gdalSupport(), true);

}  // namespace
}  // namespace quorvane
