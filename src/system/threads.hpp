// How many worker threads a computation takes.
#pragma once

#include <algorithm>
#include <thread>

namespace quorvane {

// `requested`, or one per hardware thread for 0.
inline unsigned resolveThreadCount(unsigned requested) {
  if (requested != 0) return requested;
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace quorvane
