// Reading a route line file back with GDAL, independently of the writer:
// its layers, its features' vertices and attributes, its coordinate system.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "gdal_fixture.hpp"
#include "grid/geo_reference.hpp"

namespace quorvane::testing {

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
  // Shares its keys with types, which tells a whole-number column from a real one once both are
  // doubles.
  std::map<std::string, double> values;
  std::map<std::string, OGRFieldType> types;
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
  // Each feature returned belongs to the caller and is destroyed at the end of its pass; null ends
  // the loop.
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
    }
    file.features.push_back(std::move(read));
    OGR_F_Destroy(feature);
  }
  // Closing frees the layer and its spatial reference too, so it comes after the last read.
  GDALClose(dataset);
  return file;
}

}  // namespace quorvane::testing
