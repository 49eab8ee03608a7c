// Cairo writes through a stream callback into the AtomicFile, so a failure
// can be reported with the system's reason and a picture appears whole or
// not at all.
#include "map/map_writer.hpp"

#include <cairo-svg.h>
#include <cairo.h>

#include <cerrno>
#include <string_view>

#include "map/axes.hpp"
#include "map/layout.hpp"
#include "map/map_painter.hpp"
#include "results/atomic_file.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

struct Sink {
  AtomicFile* file = nullptr;
  std::string error;  // the first failed write's message
};

// Cairo calls back from C: the OutputError is kept and reported afterwards.
cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<Sink*>(closure);
  if (!sink->error.empty()) return CAIRO_STATUS_WRITE_ERROR;
  try {
    sink->file->write(std::string_view(reinterpret_cast<const char*>(data), length));
    return CAIRO_STATUS_SUCCESS;
  } catch (const OutputError& e) {
    sink->error = e.what();
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

// Paints onto `surface` and finishes it; returns the first Cairo error.
cairo_status_t paintOnto(cairo_surface_t* surface, const MapScene& scene, const MapLayout& layout) {
  cairo_t* cr = cairo_create(surface);
  paintMap(cr, scene, layout);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  return status;
}

cairo_status_t writePng(Sink& sink, const MapScene& scene, const MapLayout& layout) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.imageWidth(), layout.imageHeight());
  cairo_status_t status = paintOnto(surface, scene, layout);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, writeToSink, &sink);
  cairo_surface_destroy(surface);
  return status;
}

cairo_status_t writeSvg(Sink& sink, const MapScene& scene, const MapLayout& layout) {
  cairo_surface_t* surface =
      cairo_svg_surface_create_for_stream(writeToSink, &sink, layout.imageWidth(), layout.imageHeight());
  cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);  // one unit per pixel of the PNG
  cairo_status_t status = paintOnto(surface, scene, layout);
  cairo_surface_finish(surface);  // the SVG is written here
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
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

void writeMapFile(const MapScene& scene, const std::string& path, MapFormat format) {
  const MapLayout layout = layoutOf(scene, format);
  OutputSet set;
  AtomicFile& file = set.add(path, "picture");
  Sink sink;
  sink.file = &file;
  const cairo_status_t status =
      format == MapFormat::kPng ? writePng(sink, scene, layout) : writeSvg(sink, scene, layout);
  if (!sink.error.empty()) throw OutputError(sink.error);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw OutputError("cannot write picture " + quotedName(path) + ": " + cairo_status_to_string(status));
  }
  set.commit();
}

}  // namespace quorvane
