// The entry point of the module quorvane-gis, through which the program
// takes the GIS library's functions once it has loaded the module.
#include <cstddef>

#include "gis/gdal_support.hpp"
#include "gis/gis_support.hpp"

#if defined(_WIN32)
#define QUORVANE_MODULE_ENTRY extern "C" __declspec(dllexport)
#else
#define QUORVANE_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
#endif

QUORVANE_MODULE_ENTRY int quorvane_fill_gis_support(quorvane::GisSupport* seam, std::size_t seamSize) {
  if (seam == nullptr || seamSize != sizeof(quorvane::GisSupport)) return 0;
  *seam = quorvane::gdalSupport();
  return 1;
}

// The program calls the entry through the seam's type: this fails to compile if they part.
[[maybe_unused]] constexpr quorvane::FillGisSupport kEntryHasTheSeamsType = &quorvane_fill_gis_support;
