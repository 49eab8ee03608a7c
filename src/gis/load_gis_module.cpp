// Finding the GIS support: linked in, or the module quorvane-gis loaded on
// first use. QUORVANE_GIS_MODULE_FILE, the module's file name, is defined
// only where the build makes the module.
#include <string>

#include "gis/gis_support.hpp"
#include "system/program_module.hpp"

namespace quorvane {
namespace {

struct LoadedGis {
  GisSupport table{};
  bool filled = false;  // whether the module filled the table
  std::string failure;  // why not
};

LoadedGis loadGisModule() {
  LoadedGis loaded;
#ifdef QUORVANE_GIS_MODULE_FILE
  const ModuleEntry entry = loadModuleEntry(QUORVANE_GIS_MODULE_FILE, kGisModuleEntry);
  if (entry.address == nullptr) {
    loaded.failure = std::string("this quorvane's raster and vector support (GDAL) ") +
                     (entry.found ? "is missing or damaged: " : "is missing: ") + entry.failure;
    return loaded;
  }
  // A library's entry point comes back as a data pointer; POSIX guarantees
  // that it converts to the function it is.
  const auto fill = reinterpret_cast<FillGisSupport>(entry.address);
  if (fill(&loaded.table, sizeof loaded.table) == 0) {
    loaded.failure = std::string("this quorvane's raster and vector support (GDAL) is missing or damaged: ") +
                     QUORVANE_GIS_MODULE_FILE + " belongs to another build of quorvane";
    return loaded;
  }
  loaded.filled = true;
#else
  loaded.failure = kNoGisSupport;
#endif
  return loaded;
}

const LoadedGis& loadedGis() {
  static const LoadedGis loaded = loadGisModule();
  return loaded;
}

}  // namespace

const GisSupport* gisSupport() {
  const GisSupport* linkedIn = installedGisSupport();
  if (linkedIn != nullptr) return linkedIn;
  const LoadedGis& loaded = loadedGis();
  return loaded.filled ? &loaded.table : nullptr;
}

std::string missingGisSupport() { return installedGisSupport() != nullptr ? std::string() : loadedGis().failure; }

}  // namespace quorvane
