// Cairo's own text calls are enough for labels: one sans-serif face, no layout.
#include "map/drawing.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace quorvane {
namespace {

// The font stays selected on the context and text extents depend on it, so each caller here
// selects it before measuring or drawing.
void selectFont(cairo_t* cr, const TextStyle& style) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, style.size);
}

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is
// not one.
std::size_t utf8Length(std::string_view text) {
  // The first byte is read unchecked, so the text must not be empty; printable calls this only
  // while bytes are left.
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xe  ? 3
                             : (lead >> 3) == 0x1e ? 4
                                                   : 0;
  // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
  // inside the view.
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    // Continuation bytes have 10 as their top two bits.
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

// `text` with every byte that starts no UTF-8 sequence, and every control
// character, shown as '?'.
std::string printable(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const std::size_t length = utf8Length(text);
    const bool control = length == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f);
    if (length == 0 || control) {
      shown += '?';
      // Only the bad byte is dropped, so decoding resumes at the next one: the bytes C3 41 give
      // "?A", not a lone "?".
      text.remove_prefix(1);
      continue;
    }
    shown.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return shown;
}

// Bytes of multi-byte UTF-8 characters are all 0x80 or above, so going byte by byte cannot mistake
// part of one for markup.
std::string xmlEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Two decimals, so 12.5 becomes 12.50; a result longer than 31 characters would be cut rather than
// overrun the buffer.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Clamped before scaling, so a channel slightly out of range cannot give a value outside 0..255;
// 0.35 becomes 89.25 and then 89, and NaN becomes 0.
int channel(double v) { return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255.0)); }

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
  // The bearing is the gap from the text's origin to its ink, so taking it off aligns the ink
  // itself. Centred at 100 with bearing 1 and width 40, the origin is 100 - 1 - 20 = 79.
  double x = at.x - extents.x_bearing;
  if (style.align == Align::kCentre) x = at.x - extents.x_bearing - extents.width / 2;
  if (style.align == Align::kRight) x = at.x - extents.x_bearing - extents.width;
  // Centre on the height of a capital rather than this text's own extents, so
  // that labels with and without descenders share one baseline.
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double capHeight = font.ascent * 0.72;
  setColour(cr, style.colour);
  // Picture y grows downwards, so the baseline lies half a capital below the middle: an ascent of
  // 10 puts it 3.6 under at.y.
  cairo_move_to(cr, x, at.y + capHeight / 2);
  cairo_show_text(cr, text.c_str());
  // Showing text leaves a current point behind; clearing it keeps later path calls from joining on
  // to the text.
  cairo_new_path(cr);
}

void drawSelectableText(cairo_t* cr, TextLayer* layer, const std::string& text, PixelPoint at, const TextStyle& style,
                        bool halo) {
  // Cleaned before the ways part, so drawn, kept and haloed text show the same characters.
  const std::string shown = printable(text);
  if (layer == nullptr && !halo) {
    drawText(cr, shown, at, style);
    return;
  }
  selectFont(cr, style);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, shown.c_str(), &extents);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  // The same share of the ascent as in drawText, so text sits at one height whichever way it is
  // put out.
  const double baseline = at.y + font.ascent * 0.72 / 2;
  if (layer != nullptr) {
    // x is kept as given, without bearing or width taken off, because the SVG's text-anchor does
    // the aligning.
    layer->lines.push_back(PlainText{shown, at.x, baseline, style, halo});
    return;
  }
  double x = at.x - extents.x_bearing;
  if (style.align == Align::kCentre) x -= extents.width / 2;
  if (style.align == Align::kRight) x -= extents.width;
  // Any path left by the caller would otherwise be stroked and filled along with the letters.
  cairo_new_path(cr);
  cairo_move_to(cr, x, baseline);
  cairo_text_path(cr, shown.c_str());
  setColour(cr, Rgb{1.0, 1.0, 1.0});
  cairo_set_line_width(cr, 3.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The path is kept for the fill. A 3 pixel stroke reaches 1.5 pixels either side of the outline,
  // and the fill then covers its inner half, leaving the rim outside the letters.
  cairo_stroke_preserve(cr);
  setColour(cr, style.colour);
  cairo_fill(cr);
}

std::string svgTextElements(const std::vector<PlainText>& lines) {
  std::string elements;
  for (const PlainText& line : lines) {
    const char* anchor = line.style.align == Align::kCentre  ? "middle"
                         : line.style.align == Align::kRight ? "end"
                                                             : "start";
    // The stroke is painted before the fill, as on the Cairo side, and spaces are preserved so
    // that runs of them are not collapsed. The text is escaped here, so PlainText must hold it
    // unescaped.
    elements +=
        "<text x=\"" + number(line.x) + "\" y=\"" + number(line.baseline) +
        "\" font-family=\"sans-serif\" font-size=\"" + number(line.style.size) + "\"" +
        (line.style.bold ? " font-weight=\"bold\"" : "") + " text-anchor=\"" + anchor + "\" fill=\"rgb(" +
        std::to_string(channel(line.style.colour.r)) + "," + std::to_string(channel(line.style.colour.g)) + "," +
        std::to_string(channel(line.style.colour.b)) + ")\"" +
        (line.halo ? " stroke=\"white\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\"" : "") +
        " xml:space=\"preserve\">" + xmlEscaped(line.text) + "</text>\n";
  }
  return elements;
}

// This is the width of the ink, without bearings, and the style's font stays selected on the
// context afterwards.
double textWidth(cairo_t* cr, const std::string& text, const TextStyle& style) {
  selectFont(cr, style);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.width;
}

}  // namespace quorvane
