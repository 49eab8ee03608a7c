// The route line writer, through GDAL's vector drivers into memory and then
// published at once.
#include "gis/route_line.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "gis/gdal_session.hpp"
#include "gis/memory_file.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The GDAL driver for the file's ending, or null for an ending we do not write.
const char* driverForName(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".gpkg") return "GPKG";
  if (extension == ".geojson" || extension == ".json") return "GeoJSON";
  return nullptr;
}

struct GeometryDestroyer {
  void operator()(OGRGeometryH geometry) const { OGR_G_DestroyGeometry(geometry); }
};
using OgrGeometry = std::unique_ptr<std::remove_pointer_t<OGRGeometryH>, GeometryDestroyer>;

OgrGeometry lineThrough(const std::vector<Point>& cells, const GeoReference& geo) {
  OgrGeometry line(OGR_G_CreateGeometry(wkbLineString));
  for (const Point& cell : cells) {
    const MapXY centre = cellCentre(geo, cell);
    OGR_G_AddPoint_2D(line.get(), centre.x, centre.y);
  }
  if (cells.size() == 1) {
    const MapXY centre = cellCentre(geo, cells.front());
    OGR_G_AddPoint_2D(line.get(), centre.x, centre.y);
  }
  return line;
}

}  // namespace

void writeRouteLine(const std::string& path, const std::vector<Point>& cells, double cost, const GeoReference& geo) {
  if (cells.empty()) throw std::invalid_argument("writeRouteLine: a route has at least one cell");
  if (cells.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::invalid_argument("writeRouteLine: too many cells for the cells attribute");
  }
  const char* driverName = driverForName(path);
  if (driverName == nullptr) {
    throw OutputError("cannot write route " + quotedName(path) + ": name it .gpkg (GeoPackage) or .geojson (GeoJSON)");
  }
  useGdal();
  const GdalErrorTrap quiet;
  const auto fail = [&](const std::string& fallback) {
    throw OutputError("cannot write route " + quotedName(path) + ": " + GdalErrorTrap::lastMessage(fallback));
  };
  const GDALDriverH driver = GDALGetDriverByName(driverName);
  if (driver == nullptr) fail(std::string("GDAL has no ") + driverName + " driver");
  const OgrSpatialReference srs = spatialReferenceFromWkt(geo.projectionWkt);
  if (!geo.projectionWkt.empty() && srs == nullptr) fail("its coordinate system cannot be read");

  const MemoryFile scratch(path);
  GdalDataset dataset(GDALCreate(driver, scratch.path().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (dataset == nullptr) fail("GDAL could not create it");
  const OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "route", srs.get(), wkbLineString, nullptr);
  if (layer == nullptr) fail("cannot create its layer");

  struct Field {
    const char* name;
    OGRFieldType type;
  };
  for (const Field field : {Field{"cost", OFTReal}, Field{"cells", OFTInteger}}) {
    const OGRFieldDefnH definition = OGR_Fld_Create(field.name, field.type);
    const OGRErr created = OGR_L_CreateField(layer, definition, TRUE);
    OGR_Fld_Destroy(definition);
    if (created != OGRERR_NONE) fail(std::string("cannot create the field ") + field.name);
  }

  const OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
  OGR_F_SetFieldDouble(feature.get(), OGR_F_GetFieldIndex(feature.get(), "cost"), cost);
  OGR_F_SetFieldInteger(feature.get(), OGR_F_GetFieldIndex(feature.get(), "cells"), static_cast<int>(cells.size()));
  const OgrGeometry line = lineThrough(cells, geo);
  if (OGR_F_SetGeometry(feature.get(), line.get()) != OGRERR_NONE) fail("cannot store the line");
  if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE) fail("cannot store the route");

  if (!closeWrittenDataset(dataset)) fail("write error");
  scratch.publish(path);
}

}  // namespace quorvane
