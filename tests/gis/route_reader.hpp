// Reading a route line file back with GDAL, independently of the writer:
// its layers, its features' vertices and attributes, its coordinate system.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "gdal_fixture.hpp"
#include "grid/geo_reference.hpp"

namespace quorvane::testing {

// Whether `path` names a GeoJSON file, which holds WGS 84 longitude and
// latitude (RFC 7946) whatever the grid's coordinate system.
inline bool isGeoJsonName(const std::string& path) {
  const std::string ending = ".geojson";
  return path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
}

// The vertices a route file at `path` holds for `mapVertices` on a grid in
// EPSG `epsg`: unchanged, or for GeoJSON reprojected to longitude and
// latitude and rounded to the 7 decimals RFC 7946 files carry.
inline std::vector<MapXY> verticesAsWritten(const std::string& path, const std::vector<MapXY>& mapVertices, int epsg) {
  if (!isGeoJsonName(path)) return mapVertices;
  std::vector<std::array<double, 2>> positions;
  for (const MapXY& v : mapVertices) positions.push_back({v.x, v.y});
  std::vector<MapXY> written;
  for (const auto& [lon, lat] : reprojected(positions, epsg, 4326)) {
    written.push_back({std::round(lon * 1e7) / 1e7, std::round(lat * 1e7) / 1e7});
  }
  return written;
}

// Whether two lists of vertices agree to `tolerance` in each coordinate.
inline bool sameVertices(const std::vector<MapXY>& a, const std::vector<MapXY>& b, double tolerance = 1e-9) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::fabs(a[k].x - b[k].x) > tolerance || std::fabs(a[k].y - b[k].y) > tolerance) return false;
  }
  return true;
}

// The coordinate system a route file at `path` names for a grid in `gridWkt`.
inline std::string wktAsWritten(const std::string& path, const std::string& gridWkt) {
  return isGeoJsonName(path) ? wktOfEpsg(4326) : gridWkt;
}

// Opens a vector file through GDAL's C API and copies its contents into plain structs, so results
// stay valid after the dataset is closed. readRoute takes the line, cost and cells of the first
// feature only, while readRouteLayer walks all features and keeps each attribute by name. Both
// look only at layer 0, yet report the file's layer count so that a test can notice extra ones. A
// file that GDAL cannot open throws std::runtime_error.
struct RouteFile {
  int layers = 0;
  int features = 0;
  std::string geometryType;
  std::vector<MapXY> vertices;
  double cost = 0;
  long long cells = 0;
  // Stays empty when the layer carries no coordinate system.
  std::string wkt;
};

inline RouteFile readRoute(const std::string& path) {
  registerGdal();
  GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (dataset == nullptr) throw std::runtime_error("test: GDAL cannot open " + path);
  RouteFile route;
  route.layers = GDALDatasetGetLayerCount(dataset);
  OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
  // TRUE forces a full count where the driver has no cheap one; with FALSE it could answer -1.
  route.features = static_cast<int>(OGR_L_GetFeatureCount(layer, TRUE));
  if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer)) {
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    route.wkt = wkt;
    CPLFree(wkt);
  }
  OGR_L_ResetReading(layer);
  OGRFeatureH feature = OGR_L_GetNextFeature(layer);
  // Borrowed from the feature, so it must be read before OGR_F_Destroy.
  OGRGeometryH line = OGR_F_GetGeometryRef(feature);
  route.geometryType = OGR_G_GetGeometryName(line);
  for (int i = 0; i < OGR_G_GetPointCount(line); ++i)
    route.vertices.push_back({OGR_G_GetX(line, i), OGR_G_GetY(line, i)});
  route.cost = OGR_F_GetFieldAsDouble(feature, OGR_F_GetFieldIndex(feature, "cost"));
  route.cells = OGR_F_GetFieldAsInteger64(feature, OGR_F_GetFieldIndex(feature, "cells"));
  // The field's type is checked through its value: a count of 12 stored as a 64-bit integer or a
  // real comes back as -1, so comparing cells also tests for a 32-bit column.
  const int cellsField = OGR_F_GetFieldIndex(feature, "cells");
  if (OGR_Fld_GetType(OGR_F_GetFieldDefnRef(feature, cellsField)) != OFTInteger) route.cells = -1;
  OGR_F_Destroy(feature);
  GDALClose(dataset);
  return route;
}

// One feature of a layer of routes: its line and every attribute, by name,
// as a double with its field type.
struct RouteFeature {
  std::string geometryType;
  std::vector<MapXY> vertices;
  std::map<std::string, double> values;
  std::map<std::string, OGRFieldType> types;
  std::map<std::string, std::string> texts;  // the string attributes
};

struct RouteLayerFile {
  int layers = 0;
  std::string layerName;
  std::string wkt;
  std::vector<RouteFeature> features;
};

inline RouteLayerFile readRouteLayer(const std::string& path) {
  registerGdal();
  GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (dataset == nullptr) throw std::runtime_error("test: GDAL cannot open " + path);
  RouteLayerFile file;
  file.layers = GDALDatasetGetLayerCount(dataset);
  OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
  file.layerName = OGR_L_GetName(layer);
  if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer)) {
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    file.wkt = wkt;
    CPLFree(wkt);
  }
  OGR_L_ResetReading(layer);
  while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
    RouteFeature read;
    OGRGeometryH line = OGR_F_GetGeometryRef(feature);
    read.geometryType = OGR_G_GetGeometryName(line);
    for (int i = 0; i < OGR_G_GetPointCount(line); ++i)
      read.vertices.push_back({OGR_G_GetX(line, i), OGR_G_GetY(line, i)});
    for (int f = 0; f < OGR_F_GetFieldCount(feature); ++f) {
      const OGRFieldDefnH definition = OGR_F_GetFieldDefnRef(feature, f);
      read.values[OGR_Fld_GetNameRef(definition)] = OGR_F_GetFieldAsDouble(feature, f);
      read.types[OGR_Fld_GetNameRef(definition)] = OGR_Fld_GetType(definition);
      if (OGR_Fld_GetType(definition) == OFTString)
        read.texts[OGR_Fld_GetNameRef(definition)] = OGR_F_GetFieldAsString(feature, f);
    }
    file.features.push_back(std::move(read));
    OGR_F_Destroy(feature);
  }
  GDALClose(dataset);
  return file;
}

}  // namespace quorvane::testing
