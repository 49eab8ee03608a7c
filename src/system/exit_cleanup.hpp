// What a signal's exit removes and says: the temporaries and lock files a
// command holds, registered while they exist, and the one line that tells
// the user what was kept. The exit itself runs inside a signal handler, so
// the registry is plain fixed storage read with system calls only.
#pragma once

#include <signal.h>
#include <string>
#include <string_view>

namespace quorvane {

// While alive, SIGINT and SIGTERM are held off this thread, and a signal's
// exit on another thread waits until this ends: what is done meanwhile (a
// file created and registered, a set of renames) is never cut in two.
// Nests.
class HeldExit {
 public:
  HeldExit();
  ~HeldExit();
  HeldExit(const HeldExit&) = delete;
  HeldExit& operator=(const HeldExit&) = delete;

 private:
  sigset_t savedMask_{};  // the thread's signal mask before
};

// Registers `path` for removal at a signal's exit: a temporary (lockFile
// -1), or a lock file held through the descriptor `lockFile`, removed then
// only when `shared` is false or no other process holds it. Returns the
// registration, or -1 when the registry is full (the file is then left to
// the next run's clean-up). Call under a HeldExit that also covers creating
// the file, so that no exit comes between.
int registerExitRemoval(const std::string& path, int lockFile = -1, bool shared = false);
// Takes a registration back (-1 is ignored): the file was renamed, removed
// or is to be kept.
void unregisterExitRemoval(int registration);

// The line a signal's exit writes to standard error, without its newline:
// what was kept, or that nothing was written.
void setExitNote(std::string_view line);
// The line for once a command's outputs are in place, which
// useExitNoteOnceWritten() makes the exit's note; "" for none.
void setExitNoteOnceWritten(std::string_view line);
void useExitNoteOnceWritten();

// Sleeps until a signal is handled.
void waitForSignal();

// For a signal handler: removes every registered file, writes the note and
// ends the process with `status`. Once one thread has begun, any other that
// calls this waits for the end.
[[noreturn]] void exitRemovingRegistered(int status) noexcept;

}  // namespace quorvane
