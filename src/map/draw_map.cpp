// The map command's work behind the seam: the grid read, the picture drawn.
#include "map/draw_map.hpp"

#include <new>

#include "grid/points_file.hpp"
#include "map/map_scene.hpp"
#include "map/map_writer.hpp"
#include "results/output_lock.hpp"
#include "results/output_target.hpp"
#include "run/grid_input.hpp"
#include "run/memory_need.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

void drawMap(const MapRequest& request) {
  const std::optional<MapFormat> format = mapFormatOf(request.outputPath);
  if (!format) throw OutputError(quotedName(request.outputPath) + " must end in .png or .svg");
  checkOutputTarget(request.outputPath, {request.pointsPath}, "picture");
  const OutputLock lock(request.outputPath, "picture", LockMode::kExclusive,
                        [&] { removeLeftTemporaries(request.outputPath, {}, {request.pointsPath}); });
  const PointsFile points = readGridInput(request.pointsPath, nullptr, request.reading).points;
  const GridSize size = gridSizeOf(points);
  const std::uint64_t need = pictureNeed(size, request.from.has_value());
  requireMemory(need, size, request.pointsPath);
  try {
    const MapScene scene(points, request.pointsPath, request.from, request.to, request.reading.prices);
    writeMapFile(scene, request.outputPath, *format);
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, request.pointsPath) + ", and this process could not get it");
  }
}

}  // namespace quorvane
