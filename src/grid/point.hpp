// Point: a grid position, and PointHash, the hash every map keyed by position uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane {

// A cell of the mine grid. x grows to the right, y upward; both are whole cells.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

// x XOR y, sign-extended to the hash width. Cheap, and points of a small grid
// spread well enough; (3,5) and (5,3) collide by design and stay distinct keys.
struct PointHash {
  std::size_t operator()(const Point& p) const noexcept {
    const std::int32_t mixed = p.x ^ p.y;
    return static_cast<std::size_t>(static_cast<std::int64_t>(mixed));
  }
};

// Mixes both coordinates fully: for maps whose keys may span a large grid
// (x XOR y takes only about W distinct values on a W x W grid).
struct PointMixHash {
  std::size_t operator()(const Point& p) const noexcept {
    std::uint64_t key =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32) | static_cast<std::uint32_t>(p.y);
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key);
  }
};

// "(x,y)", as messages name a point.
inline std::string pointText(Point p) {
  std::string text = "(";
  text += std::to_string(p.x);
  text += ',';
  text += std::to_string(p.y);
  text += ')';
  return text;
}

}  // namespace quorvane
