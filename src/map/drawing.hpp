// Small Cairo helpers shared by the map's layers: colours and aligned text.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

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

// One line of text an SVG keeps as text, placed as drawText places it:
// `x` its left edge, centre or right edge (style.align), `baseline` its
// baseline; with `halo`, a white rim round the letters.
struct PlainText {
  std::string text;
  double x = 0.0;
  double baseline = 0.0;
  TextStyle style;
  bool halo = false;
};

// The text an SVG writer puts in the picture as <text> elements, so that
// the picture's title and names can be selected and searched: Cairo's SVG
// surface writes every letter as a path.
struct TextLayer {
  std::vector<PlainText> lines;
};

// Draws the text as drawText does (with `halo` a white rim round it) where
// `layer` is null, and otherwise keeps it in `layer`, measured on `cr`.
// Bytes that are not UTF-8 are shown as '?'.
void drawSelectableText(cairo_t* cr, TextLayer* layer, const std::string& text, PixelPoint at, const TextStyle& style,
                        bool halo = false);

// `lines` as SVG <text> elements, one a line.
std::string svgTextElements(const std::vector<PlainText>& lines);

}  // namespace quorvane
