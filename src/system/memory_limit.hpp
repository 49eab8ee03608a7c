// How much memory this process can have: the smaller of the machine's
// physical memory and the address-space limit it runs under (ulimit -v).
#pragma once

#include <cstdint>

namespace quorvane {

std::uint64_t memoryAvailable();

}  // namespace quorvane
