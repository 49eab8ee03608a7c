// The map command's work behind the seam: the grid read, the picture drawn.
#include "map/draw_map.hpp"

#include <new>
#include <optional>
#include <span>
#include <utility>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "map/map_scene.hpp"
#include "map/map_writer.hpp"
#include "results/output_lock.hpp"
#include "results/output_target.hpp"
#include "run/endpoints.hpp"
#include "run/grid_input.hpp"
#include "run/memory_need.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

namespace {

// The picture's source and target as cells, for the scene to check; a cell
// given as text needs no look at the grid, so the grid's cells are laid out
// only for map coordinates or a file.
std::pair<std::optional<Point>, std::optional<Point>> mapEnds(const MapRequest& request, const GridInput& input) {
  const auto needsGrid = [&](const std::string& given) { return !given.empty() && !isCellText(given, request.coords); };
  std::optional<DenseGrid> grid;
  if (needsGrid(request.from) || needsGrid(request.to)) grid.emplace(input.points);
  const EndpointGrid onGrid{input.geo, grid ? grid->values() : std::span<const std::int32_t>()};
  std::optional<Point> ends[2];
  for (int end = 0; end < 2; ++end) {
    const std::string& given = end == 0 ? request.from : request.to;
    const char* option = end == 0 ? "--from" : "--to";
    if (!given.empty()) ends[end] = soleEndpoint(readEndpoints(given, request.coords, onGrid, option), given, option);
  }
  return {ends[0], ends[1]};
}

// Where a raster lies on the map, when that is more than its cell indices say
// (a placement or coordinate system of its own): the axes then count map units.
std::optional<GeoReference> mapPlacementOf(const GridInput& input) {
  if (!input.fromRaster) return std::nullopt;
  const bool ownPlacement = input.geo.transform != pixelGeoReference(input.geo.width, input.geo.height).transform;
  if (!ownPlacement && input.geo.projectionWkt.empty()) return std::nullopt;
  return input.geo;
}

}  // namespace

void drawMap(const MapRequest& request) {
  const std::optional<MapFormat> format = mapFormatOf(request.outputPath);
  if (!format) throw OutputError(quotedName(request.outputPath) + " must end in .png or .svg");
  checkOutputTarget(request.outputPath, {request.pointsPath}, "picture");
  const OutputLock lock(request.outputPath, "picture", LockMode::kExclusive,
                        [&] { removeLeftTemporaries(request.outputPath, {}, {request.pointsPath}); });
  const GridInput input = readGridInput(request.pointsPath, nullptr, request.reading);
  const GridSize size = gridSizeOf(input.points);
  const std::uint64_t need = pictureNeed(size, !request.from.empty());
  requireMemory(need, size, request.pointsPath);
  try {
    const auto [from, to] = mapEnds(request, input);
    const MapScene scene(input.points, request.pointsPath, from, to, request.reading.prices, mapPlacementOf(input));
    writeMapFile(scene, request.outputPath, *format);
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, request.pointsPath) + ", and this process could not get it");
  }
}

}  // namespace quorvane
