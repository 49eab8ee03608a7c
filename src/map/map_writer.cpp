// Cairo writes through a stream callback into memory; the picture is then
// handed back, or written whole through an AtomicFile, so a failure can be
// reported with the system's reason and a picture appears whole or not at all.
#include "map/map_writer.hpp"

#include <cairo-svg.h>
#include <cairo.h>

#include <cerrno>
#include <new>
#include <string>
#include <string_view>

#include "map/axes.hpp"
#include "map/layout.hpp"
#include "map/map_painter.hpp"
#include "results/atomic_file.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Cairo's stream callback gathers the bytes here; the whole picture is
// then written at once, or handed back in memory.
cairo_status_t writeToString(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

// Paints onto `surface` and finishes it; returns the first Cairo error.
cairo_status_t paintOnto(cairo_surface_t* surface, const MapScene& scene, const MapLayout& layout, TextLayer* texts) {
  cairo_t* cr = cairo_create(surface);
  paintMap(cr, scene, layout, texts);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  return status;
}

cairo_status_t writePng(std::string& bytes, const MapScene& scene, const MapLayout& layout) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.imageWidth(), layout.imageHeight());
  cairo_status_t status = paintOnto(surface, scene, layout, nullptr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, writeToString, &bytes);
  cairo_surface_destroy(surface);
  return status;
}

// The SVG Cairo writes, with the text kept as text put in before its end.
cairo_status_t writeSvg(std::string& bytes, const MapScene& scene, const MapLayout& layout) {
  cairo_surface_t* surface =
      cairo_svg_surface_create_for_stream(writeToString, &bytes, layout.imageWidth(), layout.imageHeight());
  cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
  // One unit per pixel of the PNG; a size asked for is in points.
  cairo_svg_surface_set_document_unit(surface, scene.look().size ? CAIRO_SVG_UNIT_PT : CAIRO_SVG_UNIT_PX);
  TextLayer texts;
  cairo_status_t status = paintOnto(surface, scene, layout, &texts);
  cairo_surface_finish(surface);  // the SVG is written here
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status == CAIRO_STATUS_SUCCESS && !texts.lines.empty()) {
    const std::size_t end = bytes.rfind("</svg>");
    if (end == std::string::npos) return CAIRO_STATUS_WRITE_ERROR;
    bytes.insert(end, svgTextElements(texts.lines));
  }
  return status;
}

// The layout. Map axes have their text measured on a scratch surface of the
// picture's own kind, as an SVG surface gives text other widths than an image
// surface; other pictures need no scratch surface, which would renumber the
// parts of their SVG.
MapLayout layoutOf(const MapScene& scene, MapFormat format) {
  if (!scene.mapPlacement()) return MapLayout(scene.shape());
  cairo_surface_t* scratch = format == MapFormat::kPng ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)
                                                       : cairo_svg_surface_create(nullptr, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  MapLayout layout = axesLayout(scene, cairoTextWidths(cr));
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return layout;
}

}  // namespace

std::string mapPicture(const MapScene& scene, MapFormat format, const std::string& name) {
  const MapLayout layout = layoutOf(scene, format);
  std::string bytes;
  const cairo_status_t status =
      format == MapFormat::kPng ? writePng(bytes, scene, layout) : writeSvg(bytes, scene, layout);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw OutputError("cannot write picture " + quotedName(name) + ": " + cairo_status_to_string(status));
  }
  return bytes;
}

void writeMapFile(const MapScene& scene, const std::string& path, MapFormat format) {
  const std::string bytes = mapPicture(scene, format, path);
  OutputSet set;
  set.add(path, "picture").write(bytes);
  set.commit();
}

}  // namespace quorvane
