// MapRequest: what `quorvane map` was asked to draw, and the slot through
// which the drawing library offers itself to the command line.
//
// This header is all the command line knows of drawing. It needs no Cairo:
// the drawing code lives in the separate quorvane_map library, which is built
// only where Cairo is found. The program loads it as the module quorvane-map
// the first time a map is asked for; the tests link it in instead, which
// fills the slot as they start.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "grid/point.hpp"
#include "run/grid_reading.hpp"
#include "run/point_text.hpp"
#include "system/error_types.hpp"

namespace quorvane {

enum class MapFormat { kPng, kSvg };

// The picture's size asked for: pixels of a PNG, points of an SVG.
struct PictureSize {
  int width = 0;
  int height = 0;
};

// How the picture looks beyond what it shows; every part off by default,
// which draws the picture as it always was.
struct MapLook {
  // A line of its own above the picture; empty for none.
  std::string title{};
  // The names the point lists give the marked points (a `name` column or
  // field), beside their marks.
  bool labels = false;
  // Cells whose least cost is above this drawn in a colour of their own.
  std::optional<double> highlightAbove{};
  // The whole picture's size; nothing for the size the grid gives it.
  std::optional<PictureSize> size{};
};

struct MapRequest {
  std::string pointsPath;
  std::string outputPath;  // ends in .png or .svg
  // Colour the cells by their least cost from here, and draw the least-cost
  // route to `to` (which needs `from`): X,Y in `coords`, or a file naming one
  // point (readCells); empty for none.
  std::string from;
  std::string to;
  // Instead: colour the cells by their least cost to the cheapest of these
  // targets, and draw each of these starts' route to its target; each entry
  // X,Y in `coords` or a file of points. Empty for none; starts need targets.
  std::vector<std::string> escapeTo;
  std::vector<std::string> escapeFrom;
  // With escapeTo: draw each start's two escapeways (its pair of routes to
  // two different targets sharing no cell but the start) in place of its
  // one escape route.
  bool escapewayPairs = false;
  // With escapeTo and look.labels: the labels beside the starts and the
  // targets, in their order (an empty one for none), in place of the names
  // their lists give them; both empty for those names.
  std::vector<std::string> startLabels;
  std::vector<std::string> targetLabels;
  PointForm coords = PointForm::kCells;
  // How the grid is read and its steps priced (reading.prices), for those
  // costs and that route.
  GridReading reading;
  // Where a note goes for a start from which no target can be reached; null
  // for none.
  std::ostream* notes = nullptr;
  MapLook look;
  // When set, the picture's bytes are put here and no file is written or
  // claimed (`outputPath` then only names the format by its ending).
  std::string* picture = nullptr;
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

// The drawer linked into this program; null when it is not (the program
// itself loads it as a module instead, see mapDrawer).
inline MapDrawer& installedMapDrawer() {
  static MapDrawer drawer = nullptr;
  return drawer;
}

// The drawer the map command uses: the one linked in, else the drawing
// module, loaded the first time this is asked; null when neither is there.
MapDrawer mapDrawer();

// Why mapDrawer() is null, as a clause a command's error line goes on from:
// kNoMapSupport for a program built without Cairo, else the module file
// that could not be found or loaded, and why.
std::string missingMapSupport();

// The picture `request` asks for, as the bytes of a PNG or an SVG file, for a
// writer that embeds it (a report's inline SVG or data URI) without a file
// of its own. Throws as the drawer does, and InputError when no drawer is
// there (missingMapSupport says why).
inline std::string drawMapPicture(MapRequest request, MapFormat format) {
  const MapDrawer draw = mapDrawer();
  if (draw == nullptr) throw InputError(missingMapSupport() + ", so it cannot draw maps");
  std::string bytes;
  request.outputPath = format == MapFormat::kPng ? "picture.png" : "picture.svg";
  request.picture = &bytes;
  draw(request);
  return bytes;
}

// The clause the map command says when this program was built without Cairo.
inline constexpr const char* kNoMapSupport = "this quorvane was built without drawing support (Cairo)";

// The drawing module's one C entry point, by this name: stores the module's
// drawer in `seam`, and returns 0 without doing so when `seamSize` is not
// the size of the MapRequest it was built with (a module of another build).
using FillMapDrawer = int (*)(MapDrawer* seam, std::size_t seamSize);
inline constexpr const char* kMapModuleEntry = "quorvane_fill_map_drawer";

}  // namespace quorvane
