// GeoReference: where the cells of a grid lie on the map, and the conversions
// between tool cells and map coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "grid/point.hpp"

namespace quorvane {

// A position in map coordinates, in the units of the grid's coordinate system.
struct MapXY {
  double x = 0;
  double y = 0;

  friend bool operator==(const MapXY&, const MapXY&) = default;
};

// A raster's size and placement. `transform` is GDAL's affine geotransform:
//   map X = t[0] + column * t[1] + row * t[2]
//   map Y = t[3] + column * t[4] + row * t[5]
// where (column, row) count from the top-left corner of the raster, so a
// cell's centre is at (column + 0.5, row + 0.5). Tool y grows upward and
// raster rows downward: tool cell (x, y) is column x, row height - 1 - y.
struct GeoReference {
  std::array<double, 6> transform{0, 1, 0, 0, 0, 1};
  // The coordinate system as WKT; empty when the grid has none.
  std::string projectionWkt;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The placement of a grid that has no georeference of its own (a points file,
// or a raster without one): map units are cells, with the origin at the
// bottom-left corner of cell (0,0), so the centre of cell (x, y) lies at
// (x + 0.5, y + 0.5). North-up: {0, 1, 0, height, 0, -1}; no coordinate system.
GeoReference pixelGeoReference(std::int32_t width, std::int32_t height);

// Where a points file's rows lie on the map when its x and y are map
// positions (--cell-size, --origin): cell (i, j) at (originX + i cellSize,
// originY + j cellSize). The default is the one of cell indices.
struct CellPlacement {
  double cellSize = 1;
  double originX = 0;
  double originY = 0;

  bool standard() const { return cellSize == 1 && originX == 0 && originY == 0; }
  friend bool operator==(const CellPlacement&, const CellPlacement&) = default;
};

// The placement of a points file's rectangle of `width` x `height` cells on
// `placement`: cell (i, j) covers [X0 + i S, X0 + (i + 1) S) x [Y0 + j S,
// Y0 + (j + 1) S), so the position a row names is its cell's lower-left
// corner and cellContaining finds the cell from it, as on pixelGeoReference,
// which the standard placement gives to the bit.
GeoReference placedGeoReference(std::int32_t width, std::int32_t height, const CellPlacement& placement);

// The cell whose lattice position is (x, y) on `placement`, or nullopt when
// (x, y) lies off the lattice (by more than a relative 1e-9 of the cell
// size) or its index leaves the 32-bit range.
std::optional<Point> latticeCell(const CellPlacement& placement, double x, double y);

// The map position of `cell` on the lattice: (X0 + i S, Y0 + j S).
MapXY latticePosition(const CellPlacement& placement, Point cell);

// The map position of the centre of `cell`.
MapXY cellCentre(const GeoReference& geo, Point cell);

// The cell whose area holds `position`, or nullopt when it lies outside the
// raster (or the transform is degenerate). A point on the edge between two
// cells belongs to the one further right on the map (larger map X) or, when
// both lie at the same X, to the one further up (larger map Y). On a north-up
// raster and a points file a cell thus holds its left and bottom edges, and
// cell (x, y) of a points file is [x, x + 1) x [y, y + 1): whole map
// coordinates name the same cell as the cell indices do.
std::optional<Point> cellContaining(const GeoReference& geo, MapXY position);

// True when the cells are squares with sides along the map's axes: no
// rotation or shear in the transform, and pixel width and height equal, each
// up to a relative 1e-9 (the rounding of a transform written as decimal
// text). The searches price every step as on square cells.
bool hasSquareCells(const GeoReference& geo);

// Throws InputError naming the raster at `path`, its cell size and the
// gdalwarp line that mends it, when its cells are not square (hasSquareCells):
// pricing them as square would give wrong costs without a word.
void requireSquareCells(const GeoReference& geo, const std::string& path);

// The map area the grid covers, for messages: "X 500000 to 500100, Y 7000000
// to 7000100" (the least and greatest of its corners on each axis).
std::string extentText(const GeoReference& geo);

// `value` in the shortest text that reads back as the same double, in plain
// digits from 1e-4 up to 1e15 (500000, 500012.5) and with an exponent beyond.
std::string shortestText(double value);

// "(x, y)" in the shortest text that reads back as the same numbers, as
// messages name a map position.
std::string mapPointText(MapXY position);

}  // namespace quorvane
