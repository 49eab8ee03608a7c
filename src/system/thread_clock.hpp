// ThreadCpuClock: the processor time the calling thread has used, as a
// std::chrono clock, for timing two ways of doing the same work.
#pragma once

#include <chrono>
#include <cstdint>

namespace quorvane {

// On a shared machine a thread is often descheduled for a few milliseconds;
// a wall clock counts that against whatever ran at the time, and a trial of
// a millisecond or less is then decided by the interruption rather than by
// the work. This clock stops while the thread is not running. Where the
// system has no per-thread clock it falls back to the steady clock.
struct ThreadCpuClock {
  using rep = std::int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  static constexpr bool is_steady = true;  // per thread: never goes back within one thread

  static time_point now() noexcept;
};

}  // namespace quorvane
