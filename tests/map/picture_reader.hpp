// Reading back a written PNG, and finding the colours in a region of it.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "map/colour_scale.hpp"
#include "map/layout.hpp"

namespace quorvane::testing {

struct Rgb8 {
  int r = 0;
  int g = 0;
  int b = 0;

  friend bool operator==(const Rgb8&, const Rgb8&) = default;
  friend bool operator<(const Rgb8& a, const Rgb8& b) {
    return a.r != b.r ? a.r < b.r : a.g != b.g ? a.g < b.g : a.b < b.b;
  }
};

inline Rgb8 eightBit(Rgb c) {
  return Rgb8{static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
              static_cast<int>(std::lround(c.b * 255))};
}

// Equal to within one step per channel: Cairo and this code may round a
// colour's channels differently.
inline bool near(Rgb8 a, Rgb8 b) {
  return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

inline std::string describe(Rgb8 c) {
  std::ostringstream text;
  text << '(' << c.r << ',' << c.g << ',' << c.b << ')';
  return text.str();
}

class Picture {
 public:
  // Throws std::runtime_error when the file is missing or not a PNG.
  explicit Picture(const std::string& pngPath)
      : surface_(cairo_image_surface_create_from_png(pngPath.c_str()), &cairo_surface_destroy) {
    const cairo_status_t status = cairo_surface_status(surface_.get());
    if (status != CAIRO_STATUS_SUCCESS) {
      throw std::runtime_error("cannot read " + pngPath + ": " + cairo_status_to_string(status));
    }
  }
  int width() const { return cairo_image_surface_get_width(surface_.get()); }
  int height() const { return cairo_image_surface_get_height(surface_.get()); }

  Rgb8 at(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    std::uint32_t word = 0;
    std::memcpy(&word, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
    return Rgb8{static_cast<int>(word >> 16 & 0xff), static_cast<int>(word >> 8 & 0xff), static_cast<int>(word & 0xff)};
  }
  Rgb8 at(PixelPoint p) const { return at(static_cast<int>(p.x), static_cast<int>(p.y)); }

  // The commonest colour among the pixels of `box`, less a one-pixel border:
  // the colour a cell is filled with, whatever marks are drawn over part of it.
  Rgb8 dominant(const PixelBox& box) const {
    std::map<Rgb8, int> counts;
    for (int y = static_cast<int>(box.top) + 1; y < static_cast<int>(box.bottom()) - 1; ++y) {
      for (int x = static_cast<int>(box.left) + 1; x < static_cast<int>(box.right()) - 1; ++x) ++counts[at(x, y)];
    }
    Rgb8 best;
    int bestCount = -1;
    for (const auto& [colour, count] : counts) {
      if (count > bestCount) {
        best = colour;
        bestCount = count;
      }
    }
    return best;
  }

  // Whether every pixel of `box` matches the same pixel of `other`.
  bool sameAs(const Picture& other, const PixelBox& box) const {
    for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom()); ++y) {
      for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right()); ++x) {
        if (!(at(x, y) == other.at(x, y))) return false;
      }
    }
    return true;
  }

 private:
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

}  // namespace quorvane::testing
