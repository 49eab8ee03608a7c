// The entry point of the module quorvane-map, through which the program
// takes the drawer once it has loaded the module.
#include <cstddef>

#include "map/draw_map.hpp"
#include "map/map_request.hpp"

#if defined(_WIN32)
#define QUORVANE_MODULE_ENTRY extern "C" __declspec(dllexport)
#else
#define QUORVANE_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
#endif

QUORVANE_MODULE_ENTRY int quorvane_fill_map_drawer(quorvane::MapDrawer* seam, std::size_t seamSize) {
  if (seam == nullptr || seamSize != sizeof(quorvane::MapRequest)) return 0;
  *seam = &quorvane::drawMap;
  return 1;
}

// The program calls the entry through the seam's type: this fails to compile if they part.
[[maybe_unused]] constexpr quorvane::FillMapDrawer kEntryHasTheSeamsType = &quorvane_fill_map_drawer;
