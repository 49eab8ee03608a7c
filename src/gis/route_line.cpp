// The route line writer, through GDAL's vector drivers into memory and then
// published at once.
#include "gis/route_line.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gis/gdal_session.hpp"
#include "gis/memory_file.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The GDAL driver for the file's ending, or null for an ending we do not write.
const char* driverForName(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // Lower-casing lets "Route.GPKG" match ".gpkg". The character goes in as unsigned because
  // std::tolower is undefined for negative values, which bytes outside ASCII can have where char
  // is signed.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".gpkg") return "GPKG";
  if (extension == ".geojson" || extension == ".json") return "GeoJSON";
  return nullptr;
}

// Lets a unique_ptr own an OGR geometry handle, so the geometry is freed when an exception leaves
// the writer too.
struct GeometryDestroyer {
  void operator()(OGRGeometryH geometry) const { OGR_G_DestroyGeometry(geometry); }
};
using OgrGeometry = std::unique_ptr<std::remove_pointer_t<OGRGeometryH>, GeometryDestroyer>;

// Adds one vertex per cell, in the order given, at the cell's centre in map coordinates. The
// caller owns the result.
OgrGeometry lineThrough(const std::vector<Point>& cells, const GeoReference& geo) {
  OgrGeometry line(OGR_G_CreateGeometry(wkbLineString));
  for (const Point& cell : cells) {
    const MapXY centre = cellCentre(geo, cell);
    OGR_G_AddPoint_2D(line.get(), centre.x, centre.y);
  }
  // A line needs two points, so a lone cell's centre is added twice and the line has zero length.
  if (cells.size() == 1) {
    const MapXY centre = cellCentre(geo, cells.front());
    OGR_G_AddPoint_2D(line.get(), centre.x, centre.y);
  }
  return line;
}

// One attribute column of the layer. The name is also the key by which the setField calls find the
// column again, so the two spellings must agree.
struct Field {
  const char* name;
  OGRFieldType type;
};

// Runs before any output is begun. `writer` names the public function in the message.
void requireRoute(const std::vector<Point>& cells, const char* writer) {
  if (cells.empty()) throw std::invalid_argument(std::string(writer) + ": a route has at least one cell");
  // The cells attribute is a 32-bit integer, and the later casts of cells.size() to int rely on
  // this limit.
  if (cells.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::invalid_argument(std::string(writer) + ": too many cells for the cells attribute");
  }
}

// Writes one layer of `count` LineStrings with the attributes `fields` to a
// memory file and publishes it over `path`: route k runs through
// `cellsOf(k)`, and `setFields(feature, k)` gives it its attributes. Many
// features go in one transaction where the driver has them (GeoPackage), so
// that each is not a commit of its own (a single route is written as it
// always was).
template <typename CellsOf, typename SetFields>
void writeLineLayer(const std::string& path, const char* layerName, std::span<const Field> fields, std::size_t count,
                    const GeoReference& geo, CellsOf cellsOf, SetFields setFields) {
  // The ending is checked before GDAL is set up, so a wrong name fails without touching a driver.
  const char* driverName = driverForName(path);
  if (driverName == nullptr) {
    throw OutputError("cannot write route " + quotedName(path) + ": name it .gpkg (GeoPackage) or .geojson (GeoJSON)");
  }
  useGdal();
  const GdalErrorTrap quiet;
  // Throws every time, so the code after a failed check can rely on the handle it tested.
  const auto fail = [&](const std::string& fallback) {
    throw OutputError("cannot write route " + quotedName(path) + ": " + GdalErrorTrap::lastMessage(fallback));
  };
  const GDALDriverH driver = GDALGetDriverByName(driverName);
  if (driver == nullptr) fail(std::string("GDAL has no ") + driverName + " driver");
  const OgrSpatialReference srs = spatialReferenceFromWkt(geo.projectionWkt);
  // An empty WKT is allowed and gives a layer without a coordinate system; only a text that is
  // there but cannot be read is an error.
  if (!geo.projectionWkt.empty() && srs == nullptr) fail("its coordinate system cannot be read");

  // GeoJSON as RFC 7946 has it: GDAL reprojects the lines to WGS 84
  // longitude and latitude and writes no crs member. A grid with no
  // coordinate system has nothing to reproject from: its lines stay in grid
  // coordinates, with no crs member either.
  const bool rfc7946 = std::string_view(driverName) == "GeoJSON" && srs != nullptr;
  // GDAL reads options up to a null pointer, so the last entry stays null; with no option to pass,
  // the first is null too and the list is empty.
  std::array<const char*, 2> layerOptions = {rfc7946 ? "RFC7946=YES" : nullptr, nullptr};

  // Declared before the dataset so that it is destroyed after it: on a throw, GDAL closes the
  // dataset while its memory file still exists.
  const MemoryFile scratch(path);
  // Zero sizes, zero bands and GDT_Unknown are how GDAL is asked for a dataset that holds only
  // vector layers.
  GdalDataset dataset(GDALCreate(driver, scratch.path().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (dataset == nullptr) fail("GDAL could not create it");
  const OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), layerName, srs.get(), wkbLineString,
                                                 const_cast<char**>(layerOptions.data()));
  if (layer == nullptr && rfc7946) {
    // A coordinate system with no way to WGS 84, a mine's local grid say.
    throw OutputError("cannot write route " + quotedName(path) +
                      ": GeoJSON holds WGS 84 longitude and latitude (RFC 7946), and GDAL cannot carry the grid's "
                      "coordinate system there; write a GeoPackage (.gpkg), which keeps it");
  }
  if (layer == nullptr) fail("cannot create its layer");
  for (const Field field : fields) {
    // The layer keeps its own copy of the definition, so this one is destroyed at once, before the
    // check that may throw.
    const OGRFieldDefnH definition = OGR_Fld_Create(field.name, field.type);
    const OGRErr created = OGR_L_CreateField(layer, definition, TRUE);
    OGR_Fld_Destroy(definition);
    if (created != OGRERR_NONE) fail(std::string("cannot create the field ") + field.name);
  }

  // FALSE declines a transaction that GDAL would have to emulate. A refusal is no error: the
  // features are then written without one, and the commit below is skipped.
  const bool inTransaction = count > 1 && GDALDatasetStartTransaction(dataset.get(), FALSE) == OGRERR_NONE;
  for (std::size_t k = 0; k < count; ++k) {
    // Built from the layer's definition, so every field must have been created before this loop.
    const OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    setFields(feature.get(), k);
    const OgrGeometry line = lineThrough(cellsOf(k), geo);
    // OGR_F_SetGeometry stores a copy, so `line` still owns its geometry and frees it at the end
    // of the round.
    if (OGR_F_SetGeometry(feature.get(), line.get()) != OGRERR_NONE) fail("cannot store the line");
    if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE) fail("cannot store the route");
  }
  if (inTransaction && GDALDatasetCommitTransaction(dataset.get()) != OGRERR_NONE) fail("cannot store the routes");

  // Closing flushes what GDAL still holds, so a write error may show only here. It has to come
  // before publishing, or an incomplete file could replace `path`.
  if (!closeWrittenDataset(dataset)) fail("write error");
  scratch.publish(path);
}

// The overloads pick the OGR setter by the value's type, so callers cast to int for integer
// fields.
void setField(OGRFeatureH feature, const char* name, double value) {
  OGR_F_SetFieldDouble(feature, OGR_F_GetFieldIndex(feature, name), value);
}
void setField(OGRFeatureH feature, const char* name, int value) {
  OGR_F_SetFieldInteger(feature, OGR_F_GetFieldIndex(feature, name), value);
}

}  // namespace

void writeRouteLine(const std::string& path, const std::vector<Point>& cells, double cost, const GeoReference& geo) {
  requireRoute(cells, "writeRouteLine");
  constexpr Field kFields[] = {{"cost", OFTReal}, {"cells", OFTInteger}};
  // The layer has a single feature, so both callbacks ignore the index. The explicit return type
  // hands out a reference; without it the lambda would copy the cells.
  writeLineLayer(
      path, "route", kFields, 1, geo, [&](std::size_t) -> const std::vector<Point>& { return cells; },
      [&](OGRFeatureH feature, std::size_t) {
        setField(feature, "cost", cost);
        setField(feature, "cells", static_cast<int>(cells.size()));
      });
}

void writeRouteLines(const std::string& path, std::span<const RouteLine> routes, const GeoReference& geo,
                     EndCoordinates ends, bool withNames) {
  if (routes.empty()) throw std::invalid_argument("writeRouteLines: no routes to write");
  // Every route is checked before the first is written; front() and back() on its cells below
  // depend on this.
  for (const RouteLine& route : routes) requireRoute(route.cells, "writeRouteLines");
  const bool map = ends == EndCoordinates::kMapCoordinates;
  const OGRFieldType end = map ? OFTReal : OFTInteger;
  // The order matters: place and rank come first and the names last, so each wanted set of columns
  // is one unbroken run of this table.
  const Field allFields[] = {{"place", OFTInteger}, {"rank", OFTInteger},  {"from_x", end},
                             {"from_y", end},       {"to_x", end},         {"to_y", end},
                             {"cost", OFTReal},     {"cells", OFTInteger}, {"from_name", OFTString},
                             {"to_name", OFTString}};
  // All features share one set of fields, so the first route decides for the whole layer.
  const bool ranked = routes.front().place >= 0;
  // Unranked without names takes 6 fields from index 2, from_x to cells; ranked with names takes
  // all 10 from index 0.
  const std::span<const Field> written =
      std::span<const Field>(allFields).subspan(ranked ? 0 : 2, (ranked ? 8 : 6) + (withNames ? 2 : 0));
  // Writes one end in the type its two columns were created with: real for map coordinates,
  // integer for cell indices.
  const auto setEnd = [&](OGRFeatureH feature, const char* xName, const char* yName, Point cell) {
    if (map) {
      const MapXY centre = cellCentre(geo, cell);
      setField(feature, xName, centre.x);
      setField(feature, yName, centre.y);
    } else {
      setField(feature, xName, static_cast<int>(cell.x));
      setField(feature, yName, static_cast<int>(cell.y));
    }
  };
  writeLineLayer(
      path, "routes", written, routes.size(), geo,
      [&](std::size_t k) -> const std::vector<Point>& { return routes[k].cells; },
      [&](OGRFeatureH feature, std::size_t k) {
        const RouteLine& route = routes[k];
        if (ranked) {
          setField(feature, "place", static_cast<int>(route.place));
          setField(feature, "rank", static_cast<int>(route.rank));
        }
        // Cells are in travel order, so the first is the source and the last the target.
        setEnd(feature, "from_x", "from_y", route.cells.front());
        setEnd(feature, "to_x", "to_y", route.cells.back());
        setField(feature, "cost", route.cost);
        setField(feature, "cells", static_cast<int>(route.cells.size()));
        // The two name columns exist only when asked for, so they must not be looked up otherwise.
        if (withNames) {
          OGR_F_SetFieldString(feature, OGR_F_GetFieldIndex(feature, "from_name"), route.fromName.c_str());
          OGR_F_SetFieldString(feature, OGR_F_GetFieldIndex(feature, "to_name"), route.toName.c_str());
        }
      });
}

}  // namespace quorvane
