// The one shape of a failure the user can mend: "quorvane: error: <one line>".
#pragma once

#include <ostream>
#include <string_view>

#include "main/exit_status.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

// Writes the error line to `err`, escaped: a message may carry bytes from a
// file or a file name, and none may act on the terminal. It starts where it
// is written: whatever showed progress has taken its line off the console
// by then (see ProgressPrinter::clear), so no empty line comes before it.
inline void reportError(std::ostream& err, std::string_view message) {
  err << "quorvane: error: " << escapedText(message) << "\n";
}

// Runs `body` (which returns an ExitStatus) and reports an InputError or
// OutputError it throws as one line on `err`, returning kExitFailure
// (kExitUsage for a UsageError); an Interrupted one returns kExitInterrupted.
template <typename Body>
ExitStatus reportingFailures(std::ostream& out, std::ostream& err, Body&& body) {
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
    reportError(err, e.what());
  } catch (const Interrupted& e) {
    out.flush();
    err << "quorvane: " << escapedText(e.what()) << "\n";
    return kExitInterrupted;
  }
  return kExitFailure;
}

}  // namespace quorvane
