// Test helpers that build and read GIS files with GDAL directly, independently
// of the code under test: rasters from a top-down picture of values, point
// layers, a coordinate system, and the GDAL command-line tools when present.
#pragma once

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::testing {

inline void registerGdal() { GDALAllRegister(); }

// A raster as GIS tools show it: rows from the top down.
struct TestRaster {
  std::int32_t width = 0;
  std::int32_t height = 0;
  GDALDataType type = GDT_Float64;
  std::vector<double> topDown;
  std::optional<double> noData;
  std::optional<std::array<double, 6>> transform;
  std::string wkt;
};

inline void writeTestRaster(const std::string& path, const TestRaster& raster) {
  registerGdal();
  GDALDatasetH dataset =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), raster.width, raster.height, 1, raster.type, nullptr);
  if (dataset == nullptr) throw std::runtime_error("test fixture: cannot create " + path);
  if (raster.transform) {
    std::array<double, 6> transform = *raster.transform;
    GDALSetGeoTransform(dataset, transform.data());
  }
  if (!raster.wkt.empty()) GDALSetProjection(dataset, raster.wkt.c_str());
  GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
  if (raster.noData) GDALSetRasterNoDataValue(band, *raster.noData);
  std::vector<double> values = raster.topDown;
  const CPLErr written = GDALRasterIO(band, GF_Write, 0, 0, raster.width, raster.height, values.data(), raster.width,
                                      raster.height, GDT_Float64, 0, 0);
  GDALClose(dataset);
  if (written != CE_None) throw std::runtime_error("test fixture: cannot write " + path);
}

// What a raster file holds, read back with GDAL.
struct ReadBackRaster {
  std::int32_t width = 0;
  std::int32_t height = 0;
  GDALDataType type = GDT_Unknown;
  std::array<double, 6> transform{};
  bool hasTransform = false;
  std::string wkt;
  std::optional<double> noData;
  std::vector<double> topDown;
};

inline ReadBackRaster readBackRaster(const std::string& path) {
  registerGdal();
  GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
  if (dataset == nullptr) throw std::runtime_error("test: GDAL cannot open " + path);
  ReadBackRaster result;
  result.width = GDALGetRasterXSize(dataset);
  result.height = GDALGetRasterYSize(dataset);
  result.hasTransform = GDALGetGeoTransform(dataset, result.transform.data()) == CE_None;
  result.wkt = GDALGetProjectionRef(dataset);
  GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
  result.type = GDALGetRasterDataType(band);
  int hasNoData = 0;
  const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
  if (hasNoData != 0) result.noData = noData;
  result.topDown.resize(static_cast<std::size_t>(result.width) * static_cast<std::size_t>(result.height));
  const CPLErr read = GDALRasterIO(band, GF_Read, 0, 0, result.width, result.height, result.topDown.data(),
                                   result.width, result.height, GDT_Float64, 0, 0);
  GDALClose(dataset);
  if (read != CE_None) throw std::runtime_error("test: GDAL cannot read " + path);
  return result;
}

inline std::string wktOfEpsg(int code) {
  registerGdal();
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, code);
  char* wkt = nullptr;
  OSRExportToWkt(srs, &wkt);
  std::string result = wkt != nullptr ? wkt : "";
  CPLFree(wkt);
  OSRRelease(srs);
  return result;
}

// `positions` in the coordinate system of EPSG `from` carried into that of
// EPSG `to`, both with x east (longitude) and y north (latitude).
inline std::vector<std::array<double, 2>> reprojected(std::vector<std::array<double, 2>> positions, int from, int to) {
  OGRSpatialReferenceH source = OSRNewSpatialReference(nullptr);
  OGRSpatialReferenceH target = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(source, from);
  OSRImportFromEPSG(target, to);
  OSRSetAxisMappingStrategy(source, OAMS_TRADITIONAL_GIS_ORDER);
  OSRSetAxisMappingStrategy(target, OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(source, target);
  for (auto& [x, y] : positions) {
    if (transform == nullptr || OCTTransform(transform, 1, &x, &y, nullptr) == 0) {
      throw std::runtime_error("test fixture: cannot reproject");
    }
  }
  OCTDestroyCoordinateTransformation(transform);
  OSRRelease(source);
  OSRRelease(target);
  return positions;
}

// True when both WKT texts name the same coordinate system, however written.
inline bool sameCoordinateSystem(const std::string& a, const std::string& b) {
  OGRSpatialReferenceH first = OSRNewSpatialReference(nullptr);
  OGRSpatialReferenceH second = OSRNewSpatialReference(nullptr);
  const bool parsed =
      OSRSetFromUserInput(first, a.c_str()) == OGRERR_NONE && OSRSetFromUserInput(second, b.c_str()) == OGRERR_NONE;
  const bool same = parsed && OSRIsSame(first, second) != 0;
  OSRRelease(first);
  OSRRelease(second);
  return same;
}

// Writes a point layer (with the given driver) holding one feature per
// position, in the coordinate system `wkt` names (none when empty; a GeoJSON
// file always claims WGS 84).
inline void writePointLayer(const std::string& path, const char* driverName,
                            const std::vector<std::array<double, 2>>& positions, const std::string& wkt = "",
                            const std::vector<std::string>& names = {}) {
  registerGdal();
  GDALDatasetH dataset = GDALCreate(GDALGetDriverByName(driverName), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (dataset == nullptr) throw std::runtime_error("test fixture: cannot create " + path);
  OGRSpatialReferenceH srs = nullptr;
  if (!wkt.empty()) {
    srs = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(srs, wkt.c_str());
  }
  OGRLayerH layer = GDALDatasetCreateLayer(dataset, "points", srs, wkbPoint, nullptr);
  if (srs != nullptr) OSRRelease(srs);
  // With names, a string field "name" holding them, one a point.
  if (!names.empty()) {
    OGRFieldDefnH field = OGR_Fld_Create("name", OFTString);
    OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
  }
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const auto& position = positions[k];
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    if (k < names.size()) OGR_F_SetFieldString(feature, OGR_F_GetFieldIndex(feature, "name"), names[k].c_str());
    OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
    OGR_G_SetPoint_2D(point, 0, position[0], position[1]);
    OGR_F_SetGeometryDirectly(feature, point);
    const OGRErr created = OGR_L_CreateFeature(layer, feature);
    OGR_F_Destroy(feature);
    if (created != OGRERR_NONE) throw std::runtime_error("test fixture: cannot add a point to " + path);
  }
  GDALClose(dataset);
}

// Names of everything in GDAL's in-memory file system whose name starts with
// "quorvane": what the writers leave behind, which should be nothing.
inline std::vector<std::string> quorvaneMemoryFiles() {
  std::vector<std::string> names;
  char** entries = VSIReadDir("/vsimem/");
  for (char** entry = entries; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::string(*entry).starts_with("quorvane")) names.emplace_back(*entry);
  }
  CSLDestroy(entries);
  return names;
}

struct ToolRun {
  int status = 0;
  std::string output;
};

// Runs a GDAL command-line tool and keeps its standard output; nullopt when
// the tool is not on PATH, so that a test can skip.
inline std::optional<ToolRun> runGdalTool(const std::string& tool, const std::string& arguments) {
  if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
  std::FILE* pipe = ::popen((tool + " " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  ToolRun run;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  run.status = ::pclose(pipe);
  return run;
}

// A path as one shell word.
inline std::string shellQuoted(const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace quorvane::testing
