// The one way a command's notes and closing messages reach the user, and
// what -q leaves of them. Notes (flows outside the plain range, a resume
// with nothing to continue, starts that reach no target) go to standard
// error, closing messages ("Results written to ...") to standard output;
// under -q neither is written. Errors and the report of an interruption
// never pass through here, so -q never hides them.
#pragma once

#include <ostream>
#include <streambuf>

#include "main/commands.hpp"

namespace quorvane {

class CommandMessages {
 public:
  CommandMessages(const CommandStreams& streams, bool quiet)
      : notes_(quiet ? silent_ : streams.err), closing_(quiet ? silent_ : streams.out) {}
  CommandMessages(const CommandMessages&) = delete;
  CommandMessages& operator=(const CommandMessages&) = delete;

  std::ostream& notes() const { return notes_; }
  std::ostream& closing() const { return closing_; }

 private:
  struct Discard : std::streambuf {
    int overflow(int c) override { return c; }
  };
  Discard discard_;
  std::ostream silent_{&discard_};
  std::ostream& notes_;
  std::ostream& closing_;
};

}  // namespace quorvane
