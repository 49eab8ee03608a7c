// GridReading: how a command reads its grid beyond the file itself, the
// angle convention, a friction and the corner rule, and what it applies.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grid/cell_grid.hpp"
#include "grid/flow_angles.hpp"
#include "grid/geo_reference.hpp"
#include "grid/points_file.hpp"
#include "search/cell_rules.hpp"
#include "search/step_price.hpp"

namespace quorvane {

struct GridReading {
  AngleConvention angles = AngleConvention::kPlain;
  // A friction raster on the same grid, or for a points file a CSV x,y,f;
  // empty for none.
  std::string frictionPath;
  bool cornerCutting = true;
  // An elevation raster on the same grid, or for a points file a CSV x,y,z
  // (a cell no row names is rock); empty for none. With one each step's
  // price is multiplied by its grade's factor: Tobler's, or the table of a
  // CSV grade,factor at `slopeFactorsPath` (which needs an elevation).
  std::string elevationPath;
  std::string slopeFactorsPath;
  // --cell-size and --origin: a points file's x and y are map positions,
  // cell (i, j) at (X0 + i S, Y0 + j S), and costs are in map units (S per
  // cell); a raster takes its placement from its georeference, and a cell
  // size given prices its costs only.
  std::optional<double> cellSize;
  std::optional<MapXY> origin;
  // Barrier files (readBarrierCells), applied in order after the friction:
  // the cells they name made rock or their friction multiplied.
  std::vector<std::string> barrierPaths{};
  // The run's prices. Any positive finite friction goes with any of them.
  StepPrices prices = StepPrices();
  // Whether the prices are seconds per metre (--speeds): costs are then
  // seconds, their unit S the cell's size in metres (costUnitOf).
  bool timed = false;
  // Where a command-line run's note on plain angles goes (plainAnglesNote);
  // null for none, as in the dialogue and the Python module.
  std::ostream* notes = nullptr;
  // Whether an empty grid file is refused, as on the command line, where it
  // is a mistake; the dialogue and the Python module read it as no points.
  bool refuseEmptyFile = false;
  // Called by readGridInput with the points read, before the friction (a
  // value per cell of the rectangle) is read onto them: the command's memory
  // check, which throws to refuse the grid before its tables are built.
  std::function<void(const PointsFile&)> checkMemory;
  // Called by readGridCells with a raster's cells read, before a friction is
  // read onto them: the same check for a grid read as cells.
  std::function<void(const CellGrid&)> checkCells;

  // Where a points file's rows lie: the standard placement without either option.
  CellPlacement placement() const {
    const MapXY at = origin.value_or(MapXY{});
    return CellPlacement{cellSize.value_or(1.0), at.x, at.y};
  }
  // What a cost in cells is multiplied by: the cell size given, else 1.
  // A timed run on a raster without one takes costUnitOf's.
  double costUnit() const { return cellSize.value_or(1.0); }

  bool standard() const {
    return angles == AngleConvention::kPlain && frictionPath.empty() && barrierPaths.empty() && cornerCutting &&
           elevationPath.empty() && slopeFactorsPath.empty();
  }
  // Whether the grid may come with a friction or an elevation: one is read,
  // or barriers may multiply the cells' (for the memory a run needs: either
  // is a double a cell, and gives the step graph a price per move).
  bool mayHaveFriction() const { return !frictionPath.empty() || !barrierPaths.empty() || !elevationPath.empty(); }
  // The rules the grid's steps are priced by, for the choice of an engine.
  StepRules stepRules() const {
    return StepRules{angles != AngleConvention::kPlain, cornerCutting, mayHaveFriction(), !elevationPath.empty()};
  }
};

// What a cost in cells is multiplied by on the grid read from `path`,
// placed at `rasterGeo` for a raster (null for a points file): costUnit(),
// but a timed run without a cell size on a raster takes the side of its
// square cells in metres, from its georeference and coordinate system.
// Throws InputError, naming the file and asking for --cell-size, for a timed
// run without a cell size on a points file, or on a raster without a
// coordinate system, in degrees, or whose cells are not square.
double costUnitOf(const GridReading& reading, const GeoReference* rasterGeo, const std::string& path);

// Reads the friction at `reading.frictionPath` onto `points`, whose grid is a
// raster placed at `gridGeo` or (null) a points file, and sets its corner
// rule; with neither, leaves `points` as it is. A CSV friction may be
// sparse: a cell no row names has friction 1. Then applies the barriers
// (applyBarriers), a points file's placed as its rows lie. Cells whose
// friction is NoData, NaN or at most 0 become rock; any other must be finite
// (StepPrices::acceptsFriction). A run that reads its grid
// otherwise than the standard way mixes how into the grid's content hash, so
// that its saved state is its own.
// Throws InputError naming the file, and the cell, line or raster position,
// for a friction that does not fit the grid, is infinite, or
// (from a CSV) misses an open cell. An elevation is read the same way
// (GridReading::elevationPath): a cell without one, NoData or NaN (or not
// named by a CSV row), becomes rock, and so does a point outside the
// rectangle; an infinite one is refused.
void applyGridReading(PointsFile& points, const GeoReference* gridGeo, const GridReading& reading,
                      const std::atomic<bool>* stop);

// The same onto a raster's cells, placed at their own `geo`: the friction
// raster must be theirs, a cell it makes rock holds kBlockedCell, and the
// cell a message names is the one applyGridReading names on the points of
// the same raster.
void applyGridReading(CellGrid& cells, const GridReading& reading, const std::atomic<bool>* stop);

// A grid's friction as a cell sweep reads it in place (CellRules::
// frictionPadded: width + 1 values of 1 before and after, 1 on rock): in
// floats when every open cell's is one exactly (as a Float32 raster's are,
// each reading back as the same double), else in doubles. Only one of the
// two holds values.
struct CellFriction {
  std::vector<float> single;
  std::vector<double> values;

  bool empty() const { return single.empty() && values.empty(); }
};

// Takes `cells`' friction (emptied: it is then held once) as a padded
// CellFriction; empty without one.
CellFriction takePaddedFriction(CellGrid& cells);

// Applies the barrier files `paths` (readBarrierCells) in order onto
// `points`, placed at `geo`: a cell a barrier makes rock holds kBlockedCell
// (and NaN friction), a cell it gives a factor has its friction (1 without
// one) multiplied, which must stay finite. Returns the
// hash of what the barriers did to the cells, for the grid's content hash.
// Throws InputError naming the barrier file (and the cell, line or feature).
std::uint64_t applyBarriers(PointsFile& points, const GeoReference& geo, const std::vector<std::string>& paths,
                            const StepPrices& prices, const std::atomic<bool>* stop);

// A friction given as values, row-major over the rectangle as
// PointsFile::friction holds them, applied as applyGridReading applies a
// file's, for any prices; messages name a cell as [y=Y, x=X]. Throws InputError.
void applyFrictionValues(PointsFile& points, std::vector<double> friction, const StepPrices& prices);

// An elevation given as values, row-major over the rectangle, applied as
// applyGridReading applies a file's (a NaN cell becomes rock), each axis step
// `reading.cellSize` long (1 without one) and priced by the table at
// `reading.slopeFactorsPath` or else Tobler's factor; messages name a cell as
// [y=Y, x=X]. Throws InputError for an infinite elevation or bad slope factors.
void applyElevationValues(PointsFile& points, std::vector<double> elevation, const GridReading& reading);

// How the note below tells a command-line user to name another convention.
inline constexpr std::string_view kAnglesOptionAdvice = "name them with --angles azimuth|math|d8";

// For the plain convention, the note a command-line run gives when the grid
// holds flows the plain rule compares by plain difference (outside -135..180
// or not a multiple of 45), naming how many cells and, in `advice`, how to
// name another convention.
std::optional<std::string> plainAnglesNote(const PointsFile& points, std::string_view advice = kAnglesOptionAdvice);
// The same for a raster's cells as read, rock included.
std::optional<std::string> plainAnglesNote(std::span<const std::int32_t> cellValues,
                                           std::string_view advice = kAnglesOptionAdvice);

// For a points file read as cell indices whose x and y all lie on a lattice
// of some step S > 1 (from the least x and y), four rows or more, the note suggesting
// --cell-size S and the origin, with how many of its open points have no
// open neighbour (and so reach nothing).
std::optional<std::string> cellSizeNote(const PointsFile& points, const std::string& path);

// How the note below tells a command-line user to name the codes GRASS and
// TauDEM write.
inline constexpr std::string_view kCodesOptionAdvice = "name them with --angles grass|taudem";

// Under d8, the note a run gives when the grid held numbers that are no d8
// code (`strayValues`, as PointsFile::strayD8Values counts them), which it read as rock: GRASS r.watershed
// and TauDEM codes, 1..8 (and GRASS's negative ones), read as d8 would be,
// naming how many and, in `advice`, how to name those conventions.
std::optional<std::string> strayD8Note(std::size_t strayValues, std::string_view advice = kCodesOptionAdvice);

// The friction values of a CSV x,y,f, row-major over the rectangle
// (0,0)..(maxX,maxY), NaN where no row names a cell; with `listed`, 1 there
// for each cell a row names. Later rows win. Throws InputError for a
// malformed row or one outside the rectangle, naming the file and line.
// `valueName` names the third field in messages ("f", or "z" for an elevation).
std::vector<double> parseFrictionText(std::string_view text, const std::string& fileName, std::int32_t maxX,
                                      std::int32_t maxY, std::vector<std::uint8_t>* listed = nullptr,
                                      std::string_view valueName = "f");

// The rows of a CSV grade,factor after its header, by rising grade: every
// grade finite, each above the one before, every factor positive and
// finite. Throws InputError naming the file and line of a bad row, or the
// file when it has no row.
std::vector<std::pair<double, double>> parseSlopeFactorsText(std::string_view text, const std::string& fileName);

}  // namespace quorvane
