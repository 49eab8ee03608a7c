// A coordinate system named by the user, through GDAL's own reading of names.
#include "gis/coordinate_system.hpp"

#include <ogr_spatialref.h>

#include "gis/gdal_session.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

// Has GDAL parse the user's text and write the result back as WKT; an empty name gives an empty
// string before GDAL is touched.
std::string coordinateSystemWkt(const std::string& userInput) {
  if (userInput.empty()) return {};
  useGdal();
  const GdalErrorTrap quiet;
  OGRSpatialReference srs;
  // Keeps GDAL from going online to resolve a name; the null ends the list.
  const char* const options[] = {"ALLOW_NETWORK_ACCESS=NO", nullptr};
  // Runs only when thrown, so lastMessage is read after the step that failed.
  const auto refuse = [&](const std::string& fallback) {
    return InputError("unknown coordinate system " + quotedName(userInput) + ": " +
                      GdalErrorTrap::lastMessage(fallback));
  };
  if (srs.SetFromUserInput(userInput.c_str(), options) != OGRERR_NONE) throw refuse("GDAL does not read it");
  std::string wkt = wktOf(OGRSpatialReference::ToHandle(&srs));
  if (wkt.empty()) throw refuse("GDAL cannot write it as WKT");
  return wkt;
}

}  // namespace quorvane
