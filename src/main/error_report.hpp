// The one shape of a failure the user can mend: "quorvane: error: <one line>".
#pragma once

#include <ostream>
#include <string_view>

#include "main/exit_status.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

// Writes the error line to `err`, escaped: a message may carry bytes from a
// file or a file name, and none may act on the terminal. `lineOpen`: a
// progress line may still be open on the console, so the message starts on
// a fresh line.
inline void reportError(std::ostream& err, std::string_view message, bool lineOpen = false) {
  err << (lineOpen ? "\nquorvane: error: " : "quorvane: error: ") << escapedText(message) << "\n";
}

// Runs `body` (which returns an ExitStatus) and reports an InputError or
// OutputError it throws as one line on `err`, returning kExitFailure
// (kExitUsage for a UsageError); an Interrupted one returns kExitInterrupted. Output
// fails only once progress may have been shown, so its line starts fresh
// when `progressShown`.
template <typename Body>
ExitStatus reportingFailures(std::ostream& out, std::ostream& err, bool progressShown, Body&& body) {
  try {
    return body();
  } catch (const UsageError& e) {
    out.flush();
    reportError(err, e.what());
    return kExitUsage;
  } catch (const InputError& e) {
    out.flush();
    reportError(err, e.what());
  } catch (const OutputError& e) {
    out.flush();
    reportError(err, e.what(), progressShown);
  } catch (const Interrupted& e) {
    out.flush();
    err << "quorvane: " << escapedText(e.what()) << "\n";
    return kExitInterrupted;
  }
  return kExitFailure;
}

}  // namespace quorvane
