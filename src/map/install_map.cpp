// The drawing library linked in as the map drawer: linking this object in
// (the tests do) fills the seam's slot as the program starts.
#include "map/draw_map.hpp"
#include "map/map_request.hpp"

namespace quorvane {
namespace {

[[maybe_unused]] const bool kInstalled = (installedMapDrawer() = &drawMap, true);

}  // namespace
}  // namespace quorvane
