// Cairo's own text calls are enough for labels: one sans-serif face, no layout.
#include "map/drawing.hpp"

namespace quorvane {
namespace {

void selectFont(cairo_t* cr, const TextStyle& style) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, style.size);
}

}  // namespace

void setColour(cairo_t* cr, Rgb colour, double alpha) {
  if (alpha >= 1.0) {
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
  } else {
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
  }
}

void drawText(cairo_t* cr, const std::string& text, PixelPoint at, const TextStyle& style) {
  selectFont(cr, style);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  double x = at.x - extents.x_bearing;
  if (style.align == Align::kCentre) x = at.x - extents.x_bearing - extents.width / 2;
  if (style.align == Align::kRight) x = at.x - extents.x_bearing - extents.width;
  // Centre on the height of a capital rather than this text's own extents, so
  // that labels with and without descenders share one baseline.
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double capHeight = font.ascent * 0.72;
  setColour(cr, style.colour);
  cairo_move_to(cr, x, at.y + capHeight / 2);
  cairo_show_text(cr, text.c_str());
  cairo_new_path(cr);
}

double textWidth(cairo_t* cr, const std::string& text, const TextStyle& style) {
  selectFont(cr, style);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.width;
}

}  // namespace quorvane
