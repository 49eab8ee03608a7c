// The calling thread's processor time: POSIX's per-thread clock.
#include "system/thread_clock.hpp"

#include <ctime>
#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

namespace quorvane {

// Joins the thread clock's seconds and nanoseconds into one 64-bit count, 2 s and 5 ns giving
// 2000000005; a failed read drops through to the steady clock, whose origin is different.
ThreadCpuClock::time_point ThreadCpuClock::now() noexcept {
#if defined(_POSIX_THREAD_CPUTIME) && _POSIX_THREAD_CPUTIME >= 0
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) {
    return time_point(duration(static_cast<rep>(t.tv_sec) * 1'000'000'000 + t.tv_nsec));
  }
#endif
  return time_point(std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch()));
}

}  // namespace quorvane
