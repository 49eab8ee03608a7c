// Registration, the error trap and closing written datasets.
#include "gis/gdal_session.hpp"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <sys/stat.h>

#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

// Sets GDAL up for the process, captures its errors per thread and wraps the calls that need care
// over ownership or order. A trap pushes trapError with itself as user data; the handler flags
// memory exhaustion on it, and the static lastMessage finds the same trap again through GDAL's
// handler stack. Messages must therefore be fetched before the trap goes out of scope.
void useGdal() {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
}

namespace {

// The text is searched as well as the number, since a driver may pass on a library's memory
// failure under another error number. The search is case-sensitive, hence both spellings.
bool saysOutOfMemory(CPLErrorNum number, const char* message) {
  if (number == CPLE_OutOfMemory) return true;
  if (message == nullptr) return false;
  const std::string_view text(message);
  return text.find("out of memory") != std::string_view::npos || text.find("Out of memory") != std::string_view::npos ||
         text.find(std::strerror(ENOMEM)) != std::string_view::npos;
}

// The trap of this thread is the handler's user data: no thread-local of
// our own, which the leak checker cannot follow in a loaded module.
void CPL_STDCALL trapError(CPLErr, CPLErrorNum number, const char* message) {
  auto* trap = static_cast<GdalErrorTrap*>(CPLGetErrorHandlerUserData());
  if (trap != nullptr && saysOutOfMemory(number, message)) trap->noteOutOfMemory();
}

}  // namespace

GdalErrorTrap::GdalErrorTrap() {
  CPLPushErrorHandlerEx(trapError, this);
  // Clears what earlier calls left behind, so that lastMessage cannot report an old error. A
  // nested trap thus also wipes the message its outer trap had.
  CPLErrorReset();
}

// Pops the top handler of the current thread, so traps must end in reverse order on the thread
// that made them, as scoped locals do.
GdalErrorTrap::~GdalErrorTrap() { CPLPopErrorHandler(); }

std::string GdalErrorTrap::lastMessage(const std::string& fallback) {
  const auto* trap = static_cast<const GdalErrorTrap*>(CPLGetErrorHandlerUserData());
  if (trap != nullptr && trap->outOfMemory_) return "out of memory";
  const char* message = CPLGetLastErrorMsg();
  // Only CE_None counts as no error, so a warning's text is returned too.
  if (CPLGetLastErrorType() == CE_None || message == nullptr || *message == '\0') return fallback;
  return message;
}

bool closeWrittenDataset(GdalDataset& dataset) {
  // Reset first, so that only errors raised by the close itself decide the result; warnings do not
  // count as failure. The handle is null afterwards either way.
  CPLErrorReset();
  dataset.reset();
  return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

std::string wktOf(OGRSpatialReferenceH srs) {
  char* wkt = nullptr;
  const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
  std::string result;
  if (OSRExportToWktEx(srs, &wkt, options) == OGRERR_NONE && wkt != nullptr) result = wkt;
  // GDAL allocates the string and the caller frees it; this runs after a failed export too, where
  // a null pointer is harmless.
  CPLFree(wkt);
  return result;
}

void requireGdalFile(const std::string& path, const std::string& what) {
  VSIStatBufL stat;
  if (VSIStatL(path.c_str(), &stat) == 0) return;
  std::string reason = errorText(ENOENT);
  // A plain path's own reason: a folder on the way may be unreadable.
  struct stat own {};
  // Virtual paths such as "/vsizip/a.zip/b.tif" mean nothing to the system's stat, so they keep
  // the ENOENT reason.
  if (path.rfind("/vsi", 0) != 0 && ::stat(path.c_str(), &own) != 0) reason = errorText(errno);
  throw InputError("cannot open " + what + " " + quotedName(path) + ": " + reason);
}

std::string systemName(OGRSpatialReferenceH srs) {
  const char* name = OSRGetName(srs);
  return quotedName(name != nullptr && *name != '\0' ? name : "unnamed");
}

OgrSpatialReference spatialReferenceFromWkt(const std::string& wkt) {
  if (wkt.empty()) return nullptr;
  OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
  if (OSRSetFromUserInput(srs.get(), wkt.c_str()) != OGRERR_NONE) return nullptr;
  // Under GDAL 3's default order, EPSG:4326 takes latitude first, which would swap x and y in
  // transformations.
  OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

}  // namespace quorvane
