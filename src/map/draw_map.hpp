// drawMap: the map command's work, from the points file to the picture file.
#pragma once

#include "map/map_request.hpp"

namespace quorvane {

// Reads the points file, works out the scene and writes the picture. Throws
// InputError for a bad file or a source or target that is not an open point of
// it, OutputError when the picture cannot be written.
void drawMap(const MapRequest& request);

}  // namespace quorvane
