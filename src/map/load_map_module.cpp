// Finding the map drawer: linked in, or the module quorvane-map loaded on
// first use. QUORVANE_MAP_MODULE_FILE, the module's file name, is defined
// only where the build makes the module.
#include <string>

#include "map/map_request.hpp"
#include "system/program_module.hpp"

namespace quorvane {
namespace {

struct LoadedMap {
  MapDrawer drawer = nullptr;
  std::string failure;  // why drawer is null
};

LoadedMap loadMapModule() {
  LoadedMap loaded;
#ifdef QUORVANE_MAP_MODULE_FILE
  const ModuleEntry entry = loadModuleEntry(QUORVANE_MAP_MODULE_FILE, kMapModuleEntry);
  if (entry.address == nullptr) {
    loaded.failure = std::string("this quorvane's drawing support (Cairo) ") +
                     (entry.found ? "is missing or damaged: " : "is missing: ") + entry.failure;
    return loaded;
  }
  // A library's entry point comes back as a data pointer; POSIX guarantees
  // that it converts to the function it is.
  const auto fill = reinterpret_cast<FillMapDrawer>(entry.address);
  if (fill(&loaded.drawer, sizeof(MapRequest)) == 0) {
    loaded.failure = std::string("this quorvane's drawing support (Cairo) is missing or damaged: ") +
                     QUORVANE_MAP_MODULE_FILE + " belongs to another build of quorvane";
  }
#else
  loaded.failure = kNoMapSupport;
#endif
  return loaded;
}

const LoadedMap& loadedMap() {
  static const LoadedMap loaded = loadMapModule();
  return loaded;
}

}  // namespace

MapDrawer mapDrawer() {
  const MapDrawer linkedIn = installedMapDrawer();
  return linkedIn != nullptr ? linkedIn : loadedMap().drawer;
}

std::string missingMapSupport() { return installedMapDrawer() != nullptr ? std::string() : loadedMap().failure; }

}  // namespace quorvane
