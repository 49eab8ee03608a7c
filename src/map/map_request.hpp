// MapRequest: what `quorvane map` was asked to draw, and the slot through
// which the drawing library offers itself to the command line.
//
// This header is all the command line knows of drawing. It needs no Cairo:
// the drawing code lives in the separate quorvane_map library, which is built
// only where Cairo is found and fills the slot when it is linked in.
#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "grid/point.hpp"
#include "run/grid_reading.hpp"

namespace quorvane {

enum class MapFormat { kPng, kSvg };

struct MapRequest {
  std::string pointsPath;
  std::string outputPath;     // ends in .png or .svg
  std::optional<Point> from;  // colour the cells by their least cost from here
  std::optional<Point> to;    // and draw the least-cost route to here (needs from)
  // How the grid is read and its steps priced (reading.prices), for those
  // costs and that route.
  GridReading reading;
};

// The picture format named by the file's ending (.png or .svg, any case), or
// nothing for any other name.
inline std::optional<MapFormat> mapFormatOf(std::string_view path) {
  const auto endsWith = [path](std::string_view ending) {
    return path.size() > ending.size() &&
           std::equal(ending.begin(), ending.end(), path.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  };
  if (endsWith(".png")) return MapFormat::kPng;
  if (endsWith(".svg")) return MapFormat::kSvg;
  return std::nullopt;
}

// Draws the picture the request asks for. Throws InputError for a bad points
// file or a source or target that is not an open point, OutputError when the
// picture cannot be written.
using MapDrawer = void (*)(const MapRequest&);

// The installed drawer; null when the program was built without drawing support.
inline MapDrawer& installedMapDrawer() {
  static MapDrawer drawer = nullptr;
  return drawer;
}

}  // namespace quorvane
