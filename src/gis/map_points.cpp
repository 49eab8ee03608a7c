// Choosing the map-point reader by name, and the first layer of a GDAL vector
// file; the CSV scanner is in map_points_csv.cpp.
#include "gis/map_points.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "gis/gdal_session.hpp"
#include "gis/map_points_csv.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

bool endsWithCsv(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".csv";
}

// The position of a point feature, or nullopt for any other geometry.
std::optional<MapXY> pointOf(OGRGeometryH geometry) {
  if (geometry == nullptr || OGR_G_IsEmpty(geometry)) return std::nullopt;
  const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(geometry));
  if (type == wkbMultiPoint && OGR_G_GetGeometryCount(geometry) == 1) return pointOf(OGR_G_GetGeometryRef(geometry, 0));
  if (type != wkbPoint) return std::nullopt;
  return MapXY{OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0)};
}

std::vector<MapPoint> readVectorMapPoints(const std::string& path) {
  useGdal();
  const GdalErrorTrap quiet;
  const GdalDataset dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (dataset == nullptr) {
    throw InputError("cannot read points " + quotedName(path) + ": " +
                     GdalErrorTrap::lastMessage("not a vector file that GDAL can read"));
  }
  if (GDALDatasetGetLayerCount(dataset.get()) < 1) throw InputError(quotedName(path) + " holds no layer of points");
  const OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
  OGR_L_ResetReading(layer);
  std::vector<MapPoint> points;
  std::int64_t ordinal = 0;
  while (const OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
    const GIntBig id = OGR_F_GetFID(feature.get());
    const std::string label = path + " feature " + std::to_string(id == OGRNullFID ? ordinal : id);
    ++ordinal;
    const OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
    if (geometry == nullptr || OGR_G_IsEmpty(geometry)) throw InputError(label + " has no point geometry");
    const std::optional<MapXY> position = pointOf(geometry);
    if (!position) {
      throw InputError(label + " is a " + OGR_G_GetGeometryName(geometry) + ", not a single point");
    }
    if (!std::isfinite(position->x) || !std::isfinite(position->y)) {
      throw InputError(label + ": the point " + mapPointText(*position) + " is not a finite position");
    }
    points.push_back(MapPoint{*position, label});
  }
  return points;
}

}  // namespace

std::vector<MapPoint> readMapPoints(const std::string& path) {
  return endsWithCsv(path) ? readMapPointsCsv(path) : readVectorMapPoints(path);
}

}  // namespace quorvane
