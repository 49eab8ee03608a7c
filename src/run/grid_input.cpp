// Choosing between the raster reader and the points-file reader.
#include "run/grid_input.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "gis/gis_support.hpp"
#include "grid/cell_grid.hpp"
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

GeoReference placementOf(const PointsFile& points) {
  return placedGeoReference(points.maxX + 1, points.maxY + 1, points.placement);
}

namespace {

// A raster's cells in `angles`, listed as the open points of a points file.
// A raster is placed by its own georeference: --origin is refused.
void refuseOriginOnRaster(const std::string& path, const GridReading& reading) {
  if (!reading.origin) return;
  throw InputError(quotedName(path) +
                   " is a raster, placed by its own georeference; --origin places only a points file's rows");
}

GridInput readRasterListed(const GisSupport& gis, const std::string& path, const std::atomic<bool>* stop,
                           AngleConvention angles) {
  CellGrid raster = gis.readRasterCells(path, stop, angles);
  return GridInput{listedPointsOf(raster), std::move(raster.geo), true};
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
    refuseOriginOnRaster(path, reading);
    return readRasterListed(*gis, path, stop, angles);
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
    return readRasterListed(*gis, path, stop, AngleConvention::kPlain);  // says why GDAL cannot read it
  }
  GridInput input{readPointsFile(path, stop, angles, reading.placement()), {}, false};
  input.geo = placementOf(input.points);
  return input;
}

// The notes, the memory check and the rest of `reading`, on the grid read
// from `path`.
GridInput finishInput(GridInput input, const std::string& path, const std::atomic<bool>* stop,
                      const GridReading& reading) {
  // A timed run that cannot measure the cells is refused before they are used.
  static_cast<void>(costUnitOf(reading, input.fromRaster ? &input.geo : nullptr, path));
  if (reading.notes != nullptr) {
    if (const std::optional<std::string> note = plainAnglesNote(input.points))
      *reading.notes << "quorvane: note: " << *note << "\n";
    if (const std::optional<std::string> note = strayD8Note(input.points.strayD8Values))
      *reading.notes << "quorvane: note: " << *note << "\n";
    if (!input.fromRaster && !reading.cellSize && !reading.origin) {
      if (const std::optional<std::string> note = cellSizeNote(input.points, path))
        *reading.notes << "quorvane: note: " << *note << "\n";
    }
  }
  if (reading.checkMemory) reading.checkMemory(input.points);
  applyGridReading(input.points, input.fromRaster ? &input.geo : nullptr, reading, stop);
  return input;
}

}  // namespace

GridInput readGridInput(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading) {
  return finishInput(readGridFile(path, stop, reading), path, stop, reading);
}

GridInput readRasterInput(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading) {
  const GisSupport* gis = gisSupport();
  if (gis == nullptr) throw InputError(quotedName(path) + " is read as a raster, but " + missingGisSupport());
  // Anything else is refused with the reason the plain reading gives.
  if (!gis->looksLikeRaster(path)) static_cast<void>(gis->readRasterCells(path, stop, AngleConvention::kPlain));
  return finishInput(readRasterListed(*gis, path, stop, reading.angles), path, stop, reading);
}

GridCells readGridCells(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading) {
  const GisSupport* gis = mayBeRaster(path) ? gisSupport() : nullptr;
  if (gis == nullptr || !gis->looksLikeRaster(path)) return GridCells{std::nullopt, readGridInput(path, stop, reading)};
  refuseOriginOnRaster(path, reading);
  CellGrid raster = gis->readRasterCells(path, stop, reading.angles);
  static_cast<void>(costUnitOf(reading, &raster.geo, path));
  if (reading.notes != nullptr) {
    if (reading.angles == AngleConvention::kPlain) {
      if (const std::optional<std::string> note = plainAnglesNote(raster.values))
        *reading.notes << "quorvane: note: " << *note << "\n";
    }
    if (const std::optional<std::string> note = strayD8Note(raster.strayD8Values))
      *reading.notes << "quorvane: note: " << *note << "\n";
  }
  if (reading.checkCells) reading.checkCells(raster);
  applyGridReading(raster, reading, stop);
  return GridCells{std::move(raster), std::nullopt};
}

}  // namespace quorvane
