// Whether the address space has room for one more thread. Under an
// address-space limit (ulimit -v) the system may give a thread its stack
// and then have nothing left for the thread-local data the thread's
// libraries allocate as it first touches them, and the C library aborts the
// whole process for that; a thread started only where the room is known to
// be there ends no process.
#pragma once

#include <cstddef>

namespace quorvane {

// The address space one more thread takes: its stack and guard page as a
// thread starts by default, the thread-local storage of every library loaded
// now, and a margin for what the thread allocates as it begins.
std::size_t threadFootprint();

// Whether a limit on the address space or the data segment (ulimit -v, -d)
// binds this process: only then can the room for a thread run out.
bool addressSpaceLimited();

// Of `wanted` more threads, how many the address space leaves room for: all
// without a limit; under one, as many footprints as fit in half the room
// left (memoryAvailable), the other half kept for what the threads and
// their caller go on to allocate.
unsigned threadsWithRoom(unsigned wanted);

// True where threadFootprint() bytes can be mapped now; they are reserved and
// given back at once. Another thread may take the room meanwhile: callers
// start their workers one at a time.
bool roomForAnotherThread();

// Under an address-space limit, keeps the C library's allocator to two
// arenas: each more reserves 64 MB of address space when a thread first
// allocates, and under a limit the arenas of a few threads would leave the
// run's own buffers without room. For a program's start, before any thread:
// it sets how the whole process allocates.
void shareAllocatorArenasUnderLimit();

}  // namespace quorvane
