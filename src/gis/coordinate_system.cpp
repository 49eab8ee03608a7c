// A coordinate system named by the user, through GDAL's own reading of names.
#include "gis/coordinate_system.hpp"

#include <ogr_spatialref.h>

#include "gis/gdal_session.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

// Turns coordinate system names and WKT into what the grid code needs: canonical WKT, a clash
// message or a metre factor. Each function answers the empty string before touching GDAL, then
// registers the drivers and holds a GdalErrorTrap for the rest of its body. The refusals here read
// GDAL's message while that trap is still alive, because the exception is built before the locals
// are destroyed.
std::string coordinateSystemWkt(const std::string& userInput) {
  if (userInput.empty()) return {};
  useGdal();
  const GdalErrorTrap quiet;
  OGRSpatialReference srs;
  const char* const options[] = {"ALLOW_NETWORK_ACCESS=NO", nullptr};
  const auto refuse = [&](const std::string& fallback) {
    return InputError("unknown coordinate system " + quotedName(userInput) + ": " +
                      GdalErrorTrap::lastMessage(fallback));
  };
  if (srs.SetFromUserInput(userInput.c_str(), options) != OGRERR_NONE) throw refuse("GDAL does not read it");
  std::string wkt = wktOf(OGRSpatialReference::ToHandle(&srs));
  if (wkt.empty()) throw refuse("GDAL cannot write it as WKT");
  return wkt;
}

std::string coordinateSystemClash(const std::string& wkt, const std::string& gridWkt) {
  // Identical text passes without being parsed, so two equal strings never clash even if GDAL
  // could not read them.
  if (wkt.empty() || gridWkt.empty() || wkt == gridWkt) return {};
  useGdal();
  const GdalErrorTrap quiet;
  const OgrSpatialReference own = spatialReferenceFromWkt(wkt);
  const OgrSpatialReference grid = spatialReferenceFromWkt(gridWkt);
  // Differently worded WKT can still describe one system, hence the comparison by GDAL. If either
  // side cannot be parsed, the two count as clashing.
  if (own != nullptr && grid != nullptr && OSRIsSame(own.get(), grid.get()) != 0) return {};
  const auto named = [](const OgrSpatialReference& srs) {
    return srs == nullptr ? std::string("a coordinate system GDAL cannot read") : systemName(srs.get());
  };
  return "is in " + named(own) + ", but the grid is in " + named(grid);
}

double metresPerMapUnit(const std::string& wkt) {
  if (wkt.empty()) return 0;
  useGdal();
  const GdalErrorTrap quiet;
  const OgrSpatialReference srs = spatialReferenceFromWkt(wkt);
  // A degree has no fixed length in metres, so callers must take 0 as "no factor" and not multiply
  // by it.
  if (srs == nullptr || OSRIsGeographic(srs.get()) != 0) return 0;
  return OSRGetLinearUnits(srs.get(), nullptr);
}

}  // namespace quorvane
