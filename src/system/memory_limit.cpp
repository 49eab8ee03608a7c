// The POSIX answers to how much memory there is.
#include "system/memory_limit.hpp"

#include <algorithm>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvane {

// Starts from the largest 64-bit value and lowers it to the physical memory, then to each finite
// soft limit; a query that fails is skipped, so the maximum comes back when none answers.
std::uint64_t memoryAvailable() {
  std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  // A negative sysconf result means no answer; cast unsigned, it would become a huge count.
  if (pages > 0 && pageSize > 0) available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      available = std::min<std::uint64_t>(available, static_cast<std::uint64_t>(limit.rlim_cur));
    }
  }
  return available;
}

}  // namespace quorvane
