// The cells a vector layer's features touch, rasterised by GDAL onto the
// grid's cells, a feature's window at a time.
#include "gis/barrier_layer.hpp"

#include <cpl_string.h>
#include <gdal_alg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "gis/gdal_session.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

constexpr double kRock = std::numeric_limits<double>::quiet_NaN();

struct TransformDestroyer {
  void operator()(OGRCoordinateTransformationH transform) const { OCTDestroyCoordinateTransformation(transform); }
};
using CoordinateTransform = std::unique_ptr<std::remove_pointer_t<OGRCoordinateTransformationH>, TransformDestroyer>;

struct GeometryDestroyer {
  void operator()(OGRGeometryH geometry) const { OGR_G_DestroyGeometry(geometry); }
};
using OgrGeometry = std::unique_ptr<std::remove_pointer_t<OGRGeometryH>, GeometryDestroyer>;

// The layer's coordinate system, null for none (a GeoPackage's placeholders
// for an undefined system count as none).
OgrSpatialReference layerSystemOf(OGRLayerH layer) {
  const OGRSpatialReferenceH own = OGR_L_GetSpatialRef(layer);
  if (own == nullptr) return nullptr;
  const char* name = OSRGetName(own);
  if (name != nullptr &&
      (std::string_view(name) == "Undefined geographic SRS" || std::string_view(name) == "Undefined Cartesian SRS")) {
    return nullptr;
  }
  OgrSpatialReference system(OSRClone(own));
  OSRSetAxisMappingStrategy(system.get(), OAMS_TRADITIONAL_GIS_ORDER);
  return system;
}

// The transformation from the layer's system onto the grid's; null when
// the features are taken as they are (the same system, or a grid without one).
CoordinateTransform transformOntoGrid(OGRLayerH layer, const std::string& path, const std::string& gridWkt) {
  if (gridWkt.empty()) return nullptr;
  const OgrSpatialReference gridSystem = spatialReferenceFromWkt(gridWkt);
  if (gridSystem == nullptr) {
    throw InputError("cannot place barriers " + quotedName(path) +
                     " on the grid: the grid's coordinate system cannot be read");
  }
  const OgrSpatialReference layerSystem = layerSystemOf(layer);
  if (layerSystem == nullptr) {
    throw InputError("barriers " + quotedName(path) + " have no coordinate system and the grid is in " +
                     systemName(gridSystem.get()) + "; give the layer one (ogr2ogr -a_srs)");
  }
  if (OSRIsSame(layerSystem.get(), gridSystem.get()) != 0) return nullptr;
  CoordinateTransform transform(OCTNewCoordinateTransformation(layerSystem.get(), gridSystem.get()));
  if (transform == nullptr) {
    throw InputError("cannot reproject barriers " + quotedName(path) + " from " + systemName(layerSystem.get()) +
                     " to the grid's " + systemName(gridSystem.get()) + ": " +
                     GdalErrorTrap::lastMessage("GDAL has no transformation between them"));
  }
  return transform;
}

// The layer's field "friction": its index (-1 when it has none) and whether it holds numbers.
struct FrictionField {
  int index = -1;
  bool numeric = true;
  std::string typeName{};
};

FrictionField frictionFieldOf(OGRLayerH layer) {
  const OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
  const int index = OGR_FD_GetFieldIndex(definition, "friction");
  if (index < 0) return FrictionField{};
  const OGRFieldType type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(definition, index));
  return FrictionField{index, type == OFTInteger || type == OFTInteger64 || type == OFTReal,
                       OGR_GetFieldTypeName(type)};
}

// A rectangle of raster columns and rows.
struct Window {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
};

// The raster cells that may hold `geometry`: its envelope's, a cell wider
// on each side, within the grid; the whole grid when its cells are rotated.
std::optional<Window> windowOf(OGRGeometryH geometry, const GeoReference& geo) {
  const auto& t = geo.transform;
  if (t[2] != 0 || t[4] != 0 || t[1] == 0 || t[5] == 0) return Window{0, 0, geo.width, geo.height};
  OGREnvelope envelope;
  OGR_G_GetEnvelope(geometry, &envelope);
  const auto span = [](double a, double b, int size) -> std::optional<std::pair<int, int>> {
    const double low = std::floor(std::min(a, b)) - 1;
    const double high = std::ceil(std::max(a, b)) + 1;
    if (!(high >= 0) || !(low < size)) return std::nullopt;  // NaN too
    const int first = static_cast<int>(std::max(low, 0.0));
    const int end = static_cast<int>(std::min(high, static_cast<double>(size)));
    return std::pair{first, end - first};
  };
  const auto columns = span((envelope.MinX - t[0]) / t[1], (envelope.MaxX - t[0]) / t[1], geo.width);
  const auto rows = span((envelope.MinY - t[3]) / t[5], (envelope.MaxY - t[3]) / t[5], geo.height);
  if (!columns || !rows) return std::nullopt;
  return Window{columns->first, rows->first, columns->second, rows->second};
}

// Calls `touch(index)` for each cell (row-major from the bottom row) that
// `geometry`, in the grid's coordinates, touches. Throws InputError naming
// `label` when GDAL cannot rasterise it.
template <typename Touch>
void forEachTouchedCell(OGRGeometryH geometry, const GeoReference& geo, const std::string& label,
                        std::vector<std::uint8_t>& buffer, const Touch& touch) {
  const std::optional<Window> window = windowOf(geometry, geo);
  if (!window || window->columns <= 0 || window->rows <= 0) return;
  const GdalDataset raster(
      GDALCreate(GDALGetDriverByName("MEM"), "", window->columns, window->rows, 1, GDT_Byte, nullptr));
  if (raster == nullptr) throw InputError(label + ": " + GdalErrorTrap::lastMessage("cannot make a raster for it"));
  const auto& t = geo.transform;
  double transform[6] = {t[0] + window->column * t[1] + window->row * t[2], t[1], t[2],
                         t[3] + window->column * t[4] + window->row * t[5], t[4], t[5]};
  GDALSetGeoTransform(raster.get(), transform);
  int band = 1;
  double burn = 1;
  char** options = CSLSetNameValue(nullptr, "ALL_TOUCHED", "TRUE");
  OGRGeometryH geometries[] = {geometry};
  const CPLErr burnt = GDALRasterizeGeometries(raster.get(), 1, &band, 1, geometries, nullptr, nullptr, &burn, options,
                                               nullptr, nullptr);
  CSLDestroy(options);
  const std::size_t cells = static_cast<std::size_t>(window->columns) * static_cast<std::size_t>(window->rows);
  buffer.assign(cells, 0);
  if (burnt != CE_None || GDALRasterIO(GDALGetRasterBand(raster.get(), 1), GF_Read, 0, 0, window->columns, window->rows,
                                       buffer.data(), window->columns, window->rows, GDT_Byte, 0, 0) != CE_None) {
    throw InputError(label + ": " + GdalErrorTrap::lastMessage("GDAL cannot rasterise its geometry"));
  }
  for (int r = 0; r < window->rows; ++r) {
    const auto toolRow = static_cast<std::size_t>(geo.height - 1 - (window->row + r));
    for (int c = 0; c < window->columns; ++c) {
      if (buffer[static_cast<std::size_t>(r) * static_cast<std::size_t>(window->columns) +
                 static_cast<std::size_t>(c)] != 0) {
        touch(toolRow * static_cast<std::size_t>(geo.width) + static_cast<std::size_t>(window->column + c));
      }
    }
  }
}

// What `feature` does to the cells it touches: its friction, or NaN for rock.
// Throws InputError for a friction that is not a number above 0, and for
// any value of a field that does not hold numbers (a layer whose frictions
// are all null may hold them in a text field: GeoJSON's, say).
double factorOf(OGRFeatureH feature, const FrictionField& field, const std::string& path, const std::string& label) {
  const int frictionField = field.index;
  if (frictionField < 0 || OGR_F_IsFieldSetAndNotNull(feature, frictionField) == 0) return kRock;
  if (!field.numeric) {
    throw InputError("barriers " + quotedName(path) + ": the field \"friction\" holds " + field.typeName +
                     " values, not numbers");
  }
  const double friction = OGR_F_GetFieldAsDouble(feature, frictionField);
  if (!(friction > 0) || !std::isfinite(friction)) {
    throw InputError(
        label + ": friction " + OGR_F_GetFieldAsString(feature, frictionField) +
        " is not a finite number above 0 (a barrier's friction multiplies its cells'; leave it empty for rock)");
  }
  return friction;
}

}  // namespace

std::vector<double> readBarrierLayer(const std::string& path, const GeoReference& geo) {
  useGdal();
  const GdalErrorTrap quiet;
  requireGdalFile(path, "barriers");
  const GdalDataset dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (dataset == nullptr) {
    throw InputError("cannot read barriers " + quotedName(path) + ": " +
                     GdalErrorTrap::lastMessage("not a vector file that GDAL can read"));
  }
  if (GDALDatasetGetLayerCount(dataset.get()) < 1) throw InputError(quotedName(path) + " holds no layer of barriers");
  const OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
  const CoordinateTransform transform = transformOntoGrid(layer, path, geo.projectionWkt);
  const FrictionField frictionField = frictionFieldOf(layer);
  std::vector<double> factor(static_cast<std::size_t>(geo.width) * static_cast<std::size_t>(geo.height), 1.0);
  std::vector<std::uint8_t> buffer;
  OGR_L_ResetReading(layer);
  std::int64_t ordinal = 0;
  while (const OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
    const GIntBig id = OGR_F_GetFID(feature.get());
    const std::string label = escapedText(path) + " feature " + std::to_string(id == OGRNullFID ? ordinal : id);
    ++ordinal;
    const OGRGeometryH own = OGR_F_GetGeometryRef(feature.get());
    if (own == nullptr || OGR_G_IsEmpty(own)) throw InputError(label + " has no geometry");
    const double f = factorOf(feature.get(), frictionField, path, label);
    OgrGeometry placed(OGR_G_Clone(own));
    if (transform != nullptr && OGR_G_Transform(placed.get(), transform.get()) != OGRERR_NONE) {
      throw InputError(label + " cannot be reprojected onto the grid's coordinate system");
    }
    forEachTouchedCell(placed.get(), geo, label, buffer, [&](std::size_t index) { factor[index] *= f; });
  }
  return factor;
}

}  // namespace quorvane
