// Cairo writes through a stream callback into a file we open ourselves, so a
// failure can be reported with the system's reason.
#include "map/map_writer.hpp"

#include <cairo-svg.h>
#include <cairo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "map/layout.hpp"
#include "map/map_painter.hpp"
#include "results/output_error.hpp"

namespace quorvane {
namespace {

struct Sink {
  std::FILE* file = nullptr;
  int error = 0;  // errno of the first failed write
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<Sink*>(closure);
  if (std::fwrite(data, 1, length, sink->file) == length) return CAIRO_STATUS_SUCCESS;
  if (sink->error == 0) sink->error = errno != 0 ? errno : EIO;
  return CAIRO_STATUS_WRITE_ERROR;
}

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
  throw OutputError("cannot write \"" + path + "\": " + reason);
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

}  // namespace

void writeMapFile(const MapScene& scene, const std::string& path, MapFormat format) {
  const MapLayout layout(scene.shape());
  const std::string partial = path + ".partial";
  Sink sink;
  sink.file = std::fopen(partial.c_str(), "wb");
  if (sink.file == nullptr) fail(path, std::strerror(errno));

  const cairo_status_t status =
      format == MapFormat::kPng ? writePng(sink, scene, layout) : writeSvg(sink, scene, layout);
  const bool closed = std::fclose(sink.file) == 0;
  if (sink.error == 0 && !closed) sink.error = errno;
  if (status != CAIRO_STATUS_SUCCESS || sink.error != 0) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    fail(path, sink.error != 0 ? std::strerror(sink.error) : cairo_status_to_string(status));
  }
  std::error_code renamed;
  std::filesystem::rename(partial, path, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    fail(path, renamed.message());
  }
}

}  // namespace quorvane
