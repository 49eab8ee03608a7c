// Small Cairo helpers shared by the map's layers: colours and aligned text.
#pragma once

#include <cairo.h>

#include <string>

#include "map/colour_scale.hpp"
#include "map/layout.hpp"

namespace quorvane {

void setColour(cairo_t* cr, Rgb colour, double alpha = 1.0);

enum class Align { kLeft, kCentre, kRight };

struct TextStyle {
  double size = 12.0;
  bool bold = false;
  Align align = Align::kLeft;
  Rgb colour{0.1, 0.1, 0.1};
};

// Draws one line of UTF-8 text with its left edge, centre or right edge
// (per style.align) at at.x, and its digits and capitals centred on at.y.
void drawText(cairo_t* cr, const std::string& text, PixelPoint at, const TextStyle& style);

// Width of the text as drawText would draw it.
double textWidth(cairo_t* cr, const std::string& text, const TextStyle& style);

}  // namespace quorvane
