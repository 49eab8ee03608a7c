// The fixed colours and line weights of the map, chosen to stay apart from
// every viridis colour: rock is near black, cells without costs are warm
// white, unreachable cells are a neutral grey, the route is red.
#pragma once

#include "map/colour_scale.hpp"

namespace quorvane::palette {

inline constexpr Rgb kBackground{1.0, 1.0, 1.0};
inline constexpr Rgb kBlocked{0.16, 0.16, 0.17};
inline constexpr Rgb kOpen{0.93, 0.91, 0.85};
inline constexpr Rgb kUnreachable{0.62, 0.62, 0.62};
inline constexpr Rgb kUnreachableHatch{0.40, 0.40, 0.40};
inline constexpr Rgb kRoute{0.89, 0.10, 0.11};
inline constexpr Rgb kRouteCasing{1.0, 1.0, 1.0};
// Cells dearer than --highlight-above: a magenta no viridis colour comes near.
inline constexpr Rgb kHighlight{1.0, 0.2, 0.8};
inline constexpr Rgb kOutsideMarker{0.85, 0.45, 0.0};
inline constexpr Rgb kText{0.10, 0.10, 0.10};
inline constexpr Rgb kFrame{0.35, 0.35, 0.35};
// Flow arrows: dark on light cells, light on dark ones.
inline constexpr Rgb kDarkMark{0.22, 0.22, 0.22};
inline constexpr Rgb kLightMark{0.95, 0.95, 0.95};

}  // namespace quorvane::palette
