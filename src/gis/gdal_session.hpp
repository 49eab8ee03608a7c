// GDAL plumbing shared by the readers and writers: driver registration, error
// capture and owning handles. Internal to src/gis; it includes GDAL's headers.
#pragma once

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <memory>
#include <string>
#include <type_traits>

namespace quorvane {

// Registers every GDAL driver, once per process, before the first use.
void useGdal();

// While alive, GDAL's messages stay off the console (the tool reports its own
// one-line errors) and the last one is kept for those errors. GDAL keeps its
// handler stack per thread, so each thread needs its own trap.
class GdalErrorTrap {
 public:
  GdalErrorTrap();
  ~GdalErrorTrap();
  GdalErrorTrap(const GdalErrorTrap&) = delete;
  GdalErrorTrap& operator=(const GdalErrorTrap&) = delete;

  // The last error GDAL raised on this thread, or `fallback` when it raised
  // none; "out of memory" when GDAL or SQLite ran out of memory meanwhile
  // (CPLE_OutOfMemory, SQLITE_NOMEM, ENOMEM), whatever failure followed.
  static std::string lastMessage(const std::string& fallback);

  // For the trap's handler: GDAL or SQLite ran out of memory. Whatever
  // failure a driver reports after it, the cause is said as that.
  void noteOutOfMemory() { outOfMemory_ = true; }

 private:
  bool outOfMemory_ = false;
};

struct DatasetCloser {
  void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using GdalDataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;

struct FeatureDestroyer {
  void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
using OgrFeature = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDestroyer>;

struct SpatialReferenceReleaser {
  void operator()(OGRSpatialReferenceH srs) const { OSRRelease(srs); }
};
using OgrSpatialReference = std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, SpatialReferenceReleaser>;

// Closes a dataset that was written, which is when most drivers flush their
// data. Returns false if GDAL reported a failure while doing so.
bool closeWrittenDataset(GdalDataset& dataset);

// `srs` as WKT2 (2019), the form every coordinate system the tool keeps is
// in; "" when GDAL cannot write it so.
std::string wktOf(OGRSpatialReferenceH srs);

// Throws InputError "cannot open WHAT "path": REASON" unless GDAL finds a
// file at `path` (any of its virtual paths too); REASON is the system's, as
// "No such file or directory".
void requireGdalFile(const std::string& path, const std::string& what);

// A coordinate system as messages name it, quoted: "WGS 84 / UTM zone 33N".
std::string systemName(OGRSpatialReferenceH srs);

// The spatial reference described by `wkt`, or null when `wkt` is empty or
// GDAL cannot parse it. Axis order is the traditional GIS one (x east, y north).
OgrSpatialReference spatialReferenceFromWkt(const std::string& wkt);

}  // namespace quorvane
