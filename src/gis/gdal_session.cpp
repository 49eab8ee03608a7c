// Registration, the error trap and closing written datasets.
#include "gis/gdal_session.hpp"

#include <cpl_conv.h>
#include <cpl_error.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

namespace quorvane {

void useGdal() {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
}

namespace {

// Whether GDAL, or SQLite beneath it, ran out of memory since the trap of
// this thread was set: a driver that then fails to write its file reports
// the failure in its own words ("disk I/O error" from SQLite writing a
// GeoPackage into memory), which would send the user after the disk.
thread_local bool outOfMemorySeen = false;

bool saysOutOfMemory(CPLErrorNum number, const char* message) {
  if (number == CPLE_OutOfMemory) return true;
  if (message == nullptr) return false;
  const std::string_view text(message);
  return text.find("out of memory") != std::string_view::npos || text.find("Out of memory") != std::string_view::npos ||
         text.find(std::strerror(ENOMEM)) != std::string_view::npos;
}

void CPL_STDCALL trapError(CPLErr, CPLErrorNum number, const char* message) {
  if (saysOutOfMemory(number, message)) outOfMemorySeen = true;
}

}  // namespace

GdalErrorTrap::GdalErrorTrap() : outerSawOutOfMemory_(outOfMemorySeen) {
  CPLPushErrorHandler(trapError);
  CPLErrorReset();
  outOfMemorySeen = false;
}

GdalErrorTrap::~GdalErrorTrap() {
  CPLPopErrorHandler();
  outOfMemorySeen = outerSawOutOfMemory_ || outOfMemorySeen;
}

std::string GdalErrorTrap::lastMessage(const std::string& fallback) {
  if (outOfMemorySeen) return "out of memory";
  const char* message = CPLGetLastErrorMsg();
  if (CPLGetLastErrorType() == CE_None || message == nullptr || *message == '\0') return fallback;
  return message;
}

bool closeWrittenDataset(GdalDataset& dataset) {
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
