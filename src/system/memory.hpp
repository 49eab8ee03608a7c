// How much memory this process can have, and a size as messages show it:
// the one probe that the command line's estimates and the Python module's
// array checks both ask.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// The memory the system could give this process now: what the machine has
// available (MemAvailable, or the physical memory where that cannot be
// read), less where the process's address-space or data limit (ulimit -v,
// -d) leaves less room than that, counting what the process already holds.
std::uint64_t memoryAvailable();

// "1.5 GB", "730 MB", "12 kB", "900 bytes": three significant digits.
std::string memoryText(std::uint64_t bytes);

}  // namespace quorvane
