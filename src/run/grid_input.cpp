// Choosing between the raster reader and the points-file reader.
#include "run/grid_input.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "gis/gis_support.hpp"
#include "grid/cell.hpp"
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

// A NUL byte never appears in the text of a points file. One in its first
// line marks a binary file (a TIFF's header holds one); one in a later row of
// a text file is that row's fault, which the points reader names.
bool startsLikeBinary(const std::string& path) {
  const std::optional<std::string> head = readFileHead(path, kPointsProbeBytes);
  if (!head) return false;
  const std::size_t nul = head->find('\0');
  return nul != std::string::npos && nul < head->find('\n');
}

bool startsLikePoints(const std::string& path) {
  const std::optional<std::string> head = readFileHead(path, kPointsProbeBytes);
  return head && startsLikePointsText(*head, head->size() < kPointsProbeBytes);
}

}  // namespace

GeoReference placementOf(const PointsFile& points) { return pixelGeoReference(points.maxX + 1, points.maxY + 1); }

namespace {

// A raster's cells as folded flows in a convention other than plain.
GridInput readRasterAngles(const GisSupport& gis, const std::string& path, const std::atomic<bool>* stop,
                           AngleConvention angles) {
  RasterValues raster = gis.readRasterValues(path, stop);
  GridInput input{{}, std::move(raster.geo), true};
  input.points.maxX = raster.width - 1;
  input.points.maxY = raster.height - 1;
  input.points.angles = angles;
  input.points.contentHash = raster.contentHash;
  for (std::int32_t y = 0; y < raster.height; ++y) {
    for (std::int32_t x = 0; x < raster.width; ++x) {
      const double value = raster.values[static_cast<std::size_t>(y) * static_cast<std::size_t>(raster.width) +
                                         static_cast<std::size_t>(x)];
      const std::int32_t flow = foldedFlowOf(value, angles);
      if (flow != kBlockedCell) input.points.rows.push_back(PointRow{Point{x, y}, flow});
    }
  }
  return input;
}

// Whether `path` may be a raster: a regular file (opening a FIFO to look at
// it would block) that does not open like a points file, which is read as
// one without loading the raster library, most of a small run's start-up.
bool mayBeRaster(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && !startsLikePoints(path);
}

GridInput readGridFile(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading) {
  const AngleConvention angles = reading.angles;
  std::error_code error;
  if (reading.refuseEmptyFile && std::filesystem::is_regular_file(path, error) &&
      std::filesystem::file_size(path, error) == 0 && !error) {
    throw InputError(quotedName(path) + ": empty file");
  }
  const bool mayBeRaster = quorvane::mayBeRaster(path);
  const GisSupport* gis = mayBeRaster ? gisSupport() : nullptr;
  if (gis != nullptr && gis->looksLikeRaster(path)) {
    if (angles != AngleConvention::kPlain) return readRasterAngles(*gis, path, stop, angles);
    RasterPoints raster = gis->readRasterPoints(path, stop);
    return GridInput{std::move(raster.points), std::move(raster.geo), true};
  }
  if (mayBeRaster && gis == nullptr && startsLikeTiff(path)) {
    const std::string missing = missingGisSupport();
    throw InputError(quotedName(path) + " is a raster, but " + missing +
                     (missing == kNoGisSupport ? " and reads only points files" : ""));
  }
  // A binary file that GDAL did not take: a raster it cannot open, cut
  // short say, whose reason says more than the points reader's NUL byte.
  if (mayBeRaster && startsLikeBinary(path)) {
    if (gis == nullptr) throw InputError(quotedName(path) + " holds binary data, not the text rows of a points file");
    RasterPoints raster = gis->readRasterPoints(path, stop);  // says why GDAL cannot read it
    return GridInput{std::move(raster.points), std::move(raster.geo), true};
  }
  GridInput input{readPointsFile(path, stop, angles), {}, false};
  input.geo = placementOf(input.points);
  return input;
}

}  // namespace

GridInput readGridInput(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading) {
  GridInput input = readGridFile(path, stop, reading);
  if (reading.notes != nullptr) {
    if (const std::optional<std::string> note = plainAnglesNote(input.points))
      *reading.notes << "quorvane: note: " << *note << "\n";
  }
  if (reading.checkMemory) reading.checkMemory(input.points);
  applyGridReading(input.points, input.fromRaster ? &input.geo : nullptr, reading, stop);
  return input;
}

namespace {

GridCells readCellsIf(bool asCells, const std::string& path, const std::atomic<bool>* stop,
                      const GridReading& reading) {
  const GisSupport* gis = asCells && mayBeRaster(path) ? gisSupport() : nullptr;
  if (gis == nullptr || !gis->looksLikeRaster(path)) return GridCells{std::nullopt, readGridInput(path, stop, reading)};
  RasterCells raster = gis->readRasterCells(path, stop);
  if (reading.notes != nullptr) {
    if (const std::optional<std::string> note = plainAnglesNote(raster.values))
      *reading.notes << "quorvane: note: " << *note << "\n";
  }
  return GridCells{std::move(raster), std::nullopt};
}

}  // namespace

GridCells readGridCells(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading) {
  return readCellsIf(reading.standard(), path, stop, reading);
}

GridCells readPlainGridCells(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading) {
  return readCellsIf(reading.angles == AngleConvention::kPlain, path, stop, reading);
}

}  // namespace quorvane
