// Terminal detection, the one platform-specific call of the program.
#include "main/terminal.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quorvane {

namespace {

// Asks the C library whether a standard stream is attached to a terminal, by stream on Windows and
// by descriptor number elsewhere, where a TERM of "dumb" also counts as no terminal.
bool isTerminal([[maybe_unused]] std::FILE* stream, [[maybe_unused]] int descriptor) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  const char* term = std::getenv("TERM");
  return isatty(descriptor) != 0 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
#endif
}

}  // namespace

bool standardOutputIsTerminal() { return isTerminal(stdout, 1); }

bool standardErrorIsTerminal() { return isTerminal(stderr, 2); }

}  // namespace quorvane
