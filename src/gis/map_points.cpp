// The points of the first layer of a GDAL vector file, reprojected onto the
// grid's coordinate system where theirs differs.
#include "gis/map_points.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "gis/gdal_session.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The position of a point feature, or nullopt for any other geometry.
std::optional<MapXY> pointOf(OGRGeometryH geometry) {
  if (geometry == nullptr || OGR_G_IsEmpty(geometry)) return std::nullopt;
  // Flattening drops the Z and M variants of the type, so a 3D point counts as a point and its
  // height is left out.
  const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(geometry));
  // The recursion puts the member through the same tests, so a multipoint around one empty point
  // gives nullopt. A multipoint of two falls through to the type check below and gives nullopt as
  // well.
  if (type == wkbMultiPoint && OGR_G_GetGeometryCount(geometry) == 1) return pointOf(OGR_G_GetGeometryRef(geometry, 0));
  if (type != wkbPoint) return std::nullopt;
  return MapXY{OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0)};
}

// A GeoPackage layer made without a coordinate system reports one of its two
// placeholders, the undefined geographic and Cartesian systems: no system.
bool undefinedSystem(OGRSpatialReferenceH srs) {
  const char* name = OSRGetName(srs);
  return name != nullptr &&
         (std::string_view(name) == "Undefined geographic SRS" || std::string_view(name) == "Undefined Cartesian SRS");
}

// The points of the first layer of the vector file at `path`, and with
// `layerSystem` the layer's coordinate system (null when it has none).
// The index of the field `name` of `layer`; throws InputError naming the
// file when it has none.
int nameFieldIndex(OGRLayerH layer, const std::string& path, const std::string& name) {
  const int index = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), name.c_str());
  if (index < 0) {
    throw InputError(quotedName(path) + " has no field \"" + escapedText(name) +
                     "\" to name its points by (--name-field)");
  }
  return index;
}

std::vector<MapPoint> readVectorMapPoints(const std::string& path, OgrSpatialReference* layerSystem,
                                          const std::string& nameField) {
  useGdal();
  const GdalErrorTrap quiet;
  requireGdalFile(path, "points");
  const GdalDataset dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (dataset == nullptr) {
    throw InputError("cannot read points " + quotedName(path) + ": " +
                     GdalErrorTrap::lastMessage("not a vector file that GDAL can read"));
  }
  if (GDALDatasetGetLayerCount(dataset.get()) < 1) throw InputError(quotedName(path) + " holds no layer of points");
  const OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
  if (layerSystem != nullptr) {
    const OGRSpatialReferenceH own = OGR_L_GetSpatialRef(layer);
    *layerSystem = OgrSpatialReference(own == nullptr || undefinedSystem(own) ? nullptr : OSRClone(own));
    if (*layerSystem != nullptr) OSRSetAxisMappingStrategy(layerSystem->get(), OAMS_TRADITIONAL_GIS_ORDER);
  }
  // Without a field named, a field `name` names the points where there is one.
  const int nameIndex = nameField.empty() ? OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), "name")
                                          : nameFieldIndex(layer, path, nameField);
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
    std::string name;
    if (nameIndex >= 0 && OGR_F_IsFieldSetAndNotNull(feature.get(), nameIndex) != 0) {
      name = OGR_F_GetFieldAsString(feature.get(), nameIndex);
    }
    points.push_back(MapPoint{*position, label, std::move(name)});
  }
  return points;
}

struct TransformDestroyer {
  void operator()(OGRCoordinateTransformationH transform) const { OCTDestroyCoordinateTransformation(transform); }
};
using CoordinateTransform = std::unique_ptr<std::remove_pointer_t<OGRCoordinateTransformationH>, TransformDestroyer>;

}  // namespace

std::vector<MapPoint> readMapPointsOnGrid(const std::string& path, const std::string& gridWkt,
                                          const std::string& nameField) {
  OgrSpatialReference layerSystem;
  std::vector<MapPoint> points = readVectorMapPoints(path, &layerSystem, nameField);
  if (gridWkt.empty()) return points;
  const GdalErrorTrap quiet;
  const OgrSpatialReference gridSystem = spatialReferenceFromWkt(gridWkt);
  if (gridSystem == nullptr) {
    throw InputError("cannot place " + quotedName(path) + " on the grid: the grid's coordinate system cannot be read");
  }
  if (layerSystem == nullptr) {
    throw InputError(quotedName(path) + " has no coordinate system and the grid is in " + systemName(gridSystem.get()) +
                     "; give the layer one (ogr2ogr -a_srs)");
  }
  if (OSRIsSame(layerSystem.get(), gridSystem.get()) != 0) return points;
  const std::string between =
      " from " + systemName(layerSystem.get()) + " to the grid's " + systemName(gridSystem.get());
  const CoordinateTransform transform(OCTNewCoordinateTransformation(layerSystem.get(), gridSystem.get()));
  if (transform == nullptr) {
    throw InputError("cannot reproject " + quotedName(path) + between + ": " +
                     GdalErrorTrap::lastMessage("GDAL has no transformation between them"));
  }
  for (MapPoint& point : points) {
    double x = point.position.x;
    double y = point.position.y;
    if (OCTTransform(transform.get(), 1, &x, &y, nullptr) == 0 || !std::isfinite(x) || !std::isfinite(y)) {
      throw InputError(point.label + ": the point " + mapPointText(point.position) + " cannot be reprojected" +
                       between);
    }
    // Messages about the point name it as the layer gave it too.
    point.label += " at " + mapPointText(point.position) + " in " + systemName(layerSystem.get());
    point.position = MapXY{x, y};
  }
  return points;
}

}  // namespace quorvane
