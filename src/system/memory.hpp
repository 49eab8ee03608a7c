// How much memory this process can have, and a size as messages show it:
// the one probe that the command line's estimates and the Python module's
// array checks both ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// The memory the system could give this process now: what the machine has
// available (MemAvailable, or the physical memory where that cannot be
// read), less where the process's address-space or data limit (ulimit -v,
// -d) leaves less room than that, counting what the process already holds.
std::uint64_t memoryAvailable();

// Asks the system to back [data, data + bytes) with large pages where it can
// (Linux's transparent huge pages), before the memory is first touched: a
// fresh 4 kB page costs a fault to map, and on a virtual machine a large
// buffer's faults take longer than filling it does. A hint; a no-op elsewhere.
void preferLargePages(void* data, std::size_t bytes);

// Reserves room for `count` values in the empty `values`, asking for large
// pages for it, so that filling it afterwards faults once per large page.
template <typename T>
void reserveOnLargePages(std::vector<T>& values, std::size_t count) {
  values.reserve(count);
  preferLargePages(values.data(), count * sizeof(T));
}

// "1.5 GB", "730 MB", "12 kB", "900 bytes": three significant digits.
std::string memoryText(std::uint64_t bytes);

}  // namespace quorvane
