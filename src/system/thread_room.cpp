// The address space a new thread takes, measured from the loaded libraries
// and tried by reserving it.
#include "system/thread_room.hpp"

#include <algorithm>
#include <cstdint>
#include <link.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include "system/memory.hpp"

namespace quorvane {
namespace {

// What a thread allocates as it begins, beyond its stack and thread-local
// storage: the C library's own bookkeeping and a first chunk of a heap.
constexpr std::size_t kStartMargin = std::size_t{2} << 20;
// The stack where the default attributes cannot be read: glibc's own default.
constexpr std::size_t kUsualStack = std::size_t{8} << 20;

std::size_t defaultStackBytes() {
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) return kUsualStack + 4096;
  std::size_t stack = kUsualStack;
  std::size_t guard = 4096;
  pthread_attr_getstacksize(&attributes, &stack);
  pthread_attr_getguardsize(&attributes, &guard);
  pthread_attr_destroy(&attributes);
  return stack + guard;
}

// Every loaded object's thread-local block (its PT_TLS segment), each
// rounded up to its alignment: what a thread holds of each, statically or
// allocated the first time the thread touches one.
std::size_t threadLocalBytes() {
  std::size_t total = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* sum) {
        for (ElfW(Half) h = 0; h < info->dlpi_phnum; ++h) {
          const ElfW(Phdr)& header = info->dlpi_phdr[h];
          if (header.p_type != PT_TLS) continue;
          const std::size_t align = std::max<std::size_t>(header.p_align, 1);
          *static_cast<std::size_t*>(sum) += (header.p_memsz + align - 1) / align * align;
        }
        return 0;
      },
      &total);
  return total;
}

}  // namespace

std::size_t threadFootprint() { return defaultStackBytes() + threadLocalBytes() + kStartMargin; }

bool addressSpaceLimited() {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}

unsigned threadsWithRoom(unsigned wanted) {
  if (!addressSpaceLimited()) return wanted;
  const std::uint64_t fit = memoryAvailable() / 2 / threadFootprint();
  return static_cast<unsigned>(std::min<std::uint64_t>(wanted, fit));
}

bool roomForAnotherThread() {
  const std::size_t bytes = threadFootprint();
  // Never touched: only the address space is asked for, which is what the limit counts.
  void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

void shareAllocatorArenasUnderLimit() {
  if (addressSpaceLimited()) mallopt(M_ARENA_MAX, 2);
}

}  // namespace quorvane
