// The registry a signal's exit reads: fixed slots published by an atomic
// state, changed only while no exit may read them (see HeldExit).
#include "system/exit_cleanup.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvane {
namespace {

struct Slot {
  std::atomic<bool> used{false};
  int lockFile = -1;
  bool shared = false;
  char path[PATH_MAX] = {};
};

// A command holds a few outputs, each with a temporary and a lock.
constexpr std::size_t kSlots = 64;
Slot slots[kSlots];

constexpr std::size_t kNoteBytes = 2048;
char note[kNoteBytes] = "quorvane: interrupted; nothing was written\n";
std::size_t noteLength = std::strlen(note);
char writtenNote[kNoteBytes] = {};
std::size_t writtenNoteLength = 0;

// Changes under way (HeldExit objects alive); the exit waits for none.
std::atomic<int> busy{0};
std::atomic<bool> exiting{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The process is ending at another thread's hands: nothing more to do here.
[[noreturn]] void waitForTheEnd() {
  for (;;) pause();
}

void writeAllOf(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t wrote = ::write(STDERR_FILENO, text, length);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    text += wrote;
    length -= static_cast<std::size_t>(wrote);
  }
}

// Copies `line` and a newline into `to`, cut to fit.
std::size_t copyLine(std::string_view line, char* to) {
  const std::size_t length = std::min(line.size(), kNoteBytes - 2);
  std::memcpy(to, line.data(), length);
  to[length] = '\n';
  to[length + 1] = '\0';
  return length + 1;
}

}  // namespace

HeldExit::HeldExit() {
  const sigset_t held = stopSignals();
  pthread_sigmask(SIG_BLOCK, &held, &savedMask_);
  busy.fetch_add(1);
  if (exiting.load()) {
    busy.fetch_sub(1);
    waitForTheEnd();
  }
}

HeldExit::~HeldExit() {
  busy.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

int registerExitRemoval(const std::string& path, int lockFile, bool shared) {
  if (path.size() >= PATH_MAX) return -1;
  const HeldExit held;
  for (std::size_t k = 0; k < kSlots; ++k) {
    Slot& slot = slots[k];
    if (slot.used.load()) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.lockFile = lockFile;
    slot.shared = shared;
    slot.used.store(true);
    return static_cast<int>(k);
  }
  return -1;
}

void unregisterExitRemoval(int registration) {
  if (registration < 0) return;
  const HeldExit held;
  slots[static_cast<std::size_t>(registration)].used.store(false);
}

void setExitNote(std::string_view line) {
  const HeldExit held;
  noteLength = copyLine(line, note);
}

void setExitNoteOnceWritten(std::string_view line) {
  const HeldExit held;
  writtenNoteLength = line.empty() ? 0 : copyLine(line, writtenNote);
}

void useExitNoteOnceWritten() {
  const HeldExit held;
  if (writtenNoteLength == 0) return;
  std::memcpy(note, writtenNote, writtenNoteLength + 1);
  noteLength = writtenNoteLength;
  writtenNoteLength = 0;
}

void waitForSignal() { pause(); }

void exitRemovingRegistered(int status) noexcept {
  if (exiting.exchange(true)) waitForTheEnd();
  // A change under way on another thread finishes first (this thread holds
  // none: its HeldExit would have held the signal off).
  while (busy.load() != 0) {
    const timespec pauseFor{0, 1000000};
    nanosleep(&pauseFor, nullptr);
  }
  for (Slot& slot : slots) {
    if (!slot.used.load()) continue;
    // A lock the shards of a job hold together goes with its last holder.
    if (slot.lockFile >= 0 && slot.shared && ::flock(slot.lockFile, LOCK_EX | LOCK_NB) != 0) continue;
    ::unlink(slot.path);
  }
  writeAllOf(note, noteLength);
  _exit(status);
}

}  // namespace quorvane
