// The map command, and its installation as the program's map drawer: linking
// this library in is what gives the command line its map command.
#include "map/draw_map.hpp"

#include "main/grid_input.hpp"
#include "map/map_scene.hpp"
#include "map/map_writer.hpp"
#include "results/output_error.hpp"

namespace quorvane {
namespace {

[[maybe_unused]] const bool kInstalled = (installedMapDrawer() = &drawMap, true);

}  // namespace

void drawMap(const MapRequest& request) {
  const std::optional<MapFormat> format = mapFormatOf(request.outputPath);
  if (!format) throw OutputError("\"" + request.outputPath + "\" must end in .png or .svg");
  const GridInput input = readGridInput(request.pointsPath);
  const MapScene scene(input.points, request.pointsPath, request.from, request.to);
  writeMapFile(scene, request.outputPath, *format);
}

}  // namespace quorvane
