// Registration, the error trap and closing written datasets.
#include "gis/gdal_session.hpp"

#include <cpl_conv.h>
#include <cpl_error.h>

#include <mutex>

namespace quorvane {

// Holds the GDAL calls that the readers and writers share: one-time driver registration, error
// capture, closing and WKT conversion. GDAL remembers one last error per thread, so the trap and
// the closing clear it before the work they report on. Threads that arrive during registration
// wait for it to finish.
void useGdal() {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
}

GdalErrorTrap::GdalErrorTrap() {
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
}

GdalErrorTrap::~GdalErrorTrap() { CPLPopErrorHandler(); }

std::string GdalErrorTrap::lastMessage(const std::string& fallback) {
  const char* message = CPLGetLastErrorMsg();
  if (CPLGetLastErrorType() == CE_None || message == nullptr || *message == '\0') return fallback;
  return message;
}

bool closeWrittenDataset(GdalDataset& dataset) {
  // Cleared first, so that an error left by earlier work is not blamed on the close; a warning
  // still counts as success.
  CPLErrorReset();
  dataset.reset();
  return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

std::string wktOf(OGRSpatialReferenceH srs) {
  char* wkt = nullptr;
  const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
  std::string result;
  if (OSRExportToWktEx(srs, &wkt, options) == OGRERR_NONE && wkt != nullptr) result = wkt;
  CPLFree(wkt);
  return result;
}

OgrSpatialReference spatialReferenceFromWkt(const std::string& wkt) {
  if (wkt.empty()) return nullptr;
  OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
  if (OSRSetFromUserInput(srs.get(), wkt.c_str()) != OGRERR_NONE) return nullptr;
  OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

}  // namespace quorvane
