// The GIS library's installation as the program's raster and vector support:
// linking this object in is what lets the commands read and write GIS files.
#include "gis/gis_support.hpp"
#include "gis/map_points.hpp"
#include "gis/raster_points.hpp"
#include "gis/raster_values.hpp"
#include "gis/raster_writer.hpp"
#include "gis/route_line.hpp"

namespace quorvane {
namespace {

constexpr GisSupport kGdalSupport{
    &looksLikeRaster, &readRasterPoints, &readRasterValues,      &readMapPoints,
    &writeCostRaster, &writeByteRaster,  &writeAllocationRaster, &writeRouteLine,
};

[[maybe_unused]] const bool kInstalled = (installedGisSupport() = &kGdalSupport, true);

}  // namespace
}  // namespace quorvane
