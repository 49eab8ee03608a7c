// The console dialogue.
#include "main/dialogue.hpp"

#include <cstddef>
#include <string>

#include "main/error_report.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The dialogue prints its banner exactly as its users know it, "several
// hours" included although a run now takes far less; only the version,
// which comes from the build, varies.
constexpr const char* kWelcome = "Welcome to Quorvane v" QUORVANE_VERSION ".";
constexpr const char* kBanner[] = {
    kWelcome,
    "Developed by the Quorvane engineering team, Institute of Mine Ventilation and Drainage.",
    "This program takes a csv of points in the mine.",
    "CSV must be headered with x, y, and t where t is angle of fluid flow.",
    "Points MUST be positive whole numbers and appropriately transformed/scaled.",
    "For assistance, write to the Quorvane support desk at support@quorvane.example.",
    "This program will take several hours. Start it at the end of your workday.",
};

// Also the all-pairs command's default name for a whole CSV run, which is what lets the resume
// command printed below find the file without -o.
constexpr const char* kResultsFileName = "results.csv";

// The most bytes a line typed at the prompt is read to: a path is shorter,
// and a device or a file without line ends fed to the prompt (quorvane
// </dev/zero) is then not read without end.
constexpr std::size_t kMostTypedBytes = 4096;

// What the prompt read: false at the end of the input before any byte.
// Sets `tooLong` and stops reading once the line passes kMostTypedBytes.
bool readTypedLine(std::istream& in, std::string& line, bool& tooLong) {
  tooLong = false;
  char c = 0;
  bool any = false;
  while (in.get(c)) {
    any = true;
    if (c == '\n') return true;
    if (line.size() == kMostTypedBytes) {
      tooLong = true;
      return true;
    }
    line += c;
  }
  return any;
}

void waitForExit(std::istream& in, std::ostream& out) {
  out << "Press Enter to exit...";
  out.flush();
  in.ignore(static_cast<std::streamsize>(kMostTypedBytes), '\n');
  in.get();
}

}  // namespace

ExitStatus runDialogue(std::istream& in, std::ostream& out, JobSettings settings, const ProgressDisplay& display) {
  for (const char* line : kBanner) out << line << std::endl;
  out << "Enter the path to the points file: ";
  out.flush();
  std::string path;
  bool tooLong = false;
  const bool gotLine = readTypedLine(in, path, tooLong);
  out << "Received" << std::endl;

  ExitStatus status = kExitSuccess;
  try {
    if (settings.stop != nullptr && settings.stop->load()) throw Interrupted("interrupted at the prompt");
    if (!gotLine) throw InputError("no points file was given (end of input at the prompt)");
    if (tooLong) {
      throw InputError("the line typed at the prompt is longer than " + std::to_string(kMostTypedBytes) +
                       " bytes; no path is that long");
    }
    settings.pointsPath = path;
    settings.outputPath = kResultsFileName;
    settings.largePointsFileNeedsAll = false;
    const JobOutcome outcome = runJob(settings, out, out, display);
    if (outcome.stopped) {
      out << "\nInterrupted: " << outcome.sourcesWritten << " of " << outcome.sources
          << " start blocks are saved. To continue, run: quorvane \"" << escapedText(path) << "\" --resume"
          << std::endl;
      return kExitInterrupted;
    }
  } catch (const InputError& e) {
    reportError(out, e.what());
    status = kExitFailure;
  } catch (const OutputError& e) {
    reportError(out, e.what());
    status = kExitFailure;
  } catch (const Interrupted& e) {
    out << "\n" << e.what() << std::endl;
    return kExitInterrupted;
  }
  out.flush();
  waitForExit(in, out);
  return status;
}

}  // namespace quorvane
