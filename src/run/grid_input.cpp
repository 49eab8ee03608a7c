// Choosing between the raster reader and the points-file reader.
#include "run/grid_input.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "gis/gis_support.hpp"
#include "grid/points_file.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// A TIFF file starts with "II*\0" or "MM\0*". Without GDAL such a file would
// otherwise be read as text and refused for a malformed first row.
bool startsLikeTiff(const std::string& path) {
  const std::optional<std::string> head = readFileHead(path, 4);
  return head && (*head == std::string_view("II*\0", 4) || *head == std::string_view("MM\0*", 4));
}

bool startsLikePoints(const std::string& path) {
  const std::optional<std::string> head = readFileHead(path, kPointsProbeBytes);
  return head && startsLikePointsText(*head, head->size() < kPointsProbeBytes);
}

}  // namespace

GeoReference placementOf(const PointsFile& points) { return pixelGeoReference(points.maxX + 1, points.maxY + 1); }

GridInput readGridInput(const std::string& path, const std::atomic<bool>* stop) {
  // Only a regular file is probed: opening a FIFO to look at it would block.
  std::error_code error;
  const bool regular = std::filesystem::is_regular_file(path, error);
  // A file that opens like a points file is read as one without loading the
  // raster library, which is most of a small run's start-up.
  const bool mayBeRaster = regular && !startsLikePoints(path);
  const GisSupport* gis = mayBeRaster ? gisSupport() : nullptr;
  if (gis != nullptr && gis->looksLikeRaster(path)) {
    RasterPoints raster = gis->readRasterPoints(path, stop);
    return GridInput{std::move(raster.points), std::move(raster.geo), true};
  }
  if (mayBeRaster && gis == nullptr && startsLikeTiff(path)) {
    const std::string missing = missingGisSupport();
    throw InputError(quotedName(path) + " is a raster, but " + missing +
                     (missing == kNoGisSupport ? " and reads only points files" : ""));
  }
  GridInput input{readPointsFile(path, stop), {}, false};
  input.geo = placementOf(input.points);
  return input;
}

}  // namespace quorvane
