// The table of the GIS library's functions behind the seam.
#include "gis/gdal_support.hpp"

#include "gis/barrier_layer.hpp"
#include "gis/coordinate_system.hpp"
#include "gis/map_points.hpp"
#include "gis/raster_cells.hpp"
#include "gis/raster_values.hpp"
#include "gis/raster_writer.hpp"
#include "gis/route_line.hpp"

namespace quorvane {
namespace {

// Gathers the GIS functions into one constant table that callers reach through gdalSupport.
// Entries are matched by position, so their order must follow GisSupport's members; one left off
// the end would be a null pointer.
constexpr GisSupport kGdalSupport{
    &looksLikeRaster, &readRasterValues,      &readRasterCells,  &writeCostRaster,
    &writeByteRaster, &writeAllocationRaster, &writeRouteLine,   &readMapPointsOnGrid,
    &writeRouteLines, &coordinateSystemClash, &readBarrierLayer, &metresPerMapUnit,
};

}  // namespace

const GisSupport& gdalSupport() { return kGdalSupport; }

}  // namespace quorvane
