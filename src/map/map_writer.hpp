// Writing a scene to a PNG or SVG file.
#pragma once

#include <string>

#include "map/map_request.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// Paints the scene and writes it to `path` in `format` through an AtomicFile,
// so a failed write leaves any earlier picture as it was.
// Throws OutputError naming `path` when it cannot be written.
// The picture's bytes, for `name` in messages. Throws OutputError naming it
// when Cairo cannot draw it.
std::string mapPicture(const MapScene& scene, MapFormat format, const std::string& name);

void writeMapFile(const MapScene& scene, const std::string& path, MapFormat format);

}  // namespace quorvane
