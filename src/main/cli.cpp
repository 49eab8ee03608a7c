// The command line: the one table of commands, parsing with CLI11, and
// dispatch to the command chosen.
#include "main/cli.hpp"

#include <CLI/CLI.hpp>

#include <new>
#include <string>
#include <string_view>

#include "main/commands.hpp"
#include "main/dialogue.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/terminal.hpp"
#include "main/usage_text.hpp"
#include "system/file_system.hpp"

namespace quorvane {
namespace {

struct Command {
  const char* name;  // empty: the all-pairs run, on the program itself
  const char* summary;
  const char* footer;  // the end of its --help: what applies to this command alone
  CommandRun (*define)(CLI::App&);
};

// Every command of the program. A new one is a function in its own file and
// a row here.
constexpr Command kCommands[] = {
    {"", "",
     "With no arguments, quorvane asks for the points file at a prompt.\n"
     "\n"
     "Exit status: 0 done, 1 input or output error, 2 usage error, 130 interrupted\n"
     "(an interrupted run continues with the same command and --resume).",
     defineAllPairsCommand},
    {"route",
     "Print the least-cost route between two open points, or from each source to its cheapest target; or write "
     "them as lines",
     "Exit status: 0 done, 1 input or output error, 2 usage error, 130 interrupted.", defineRouteCommand},
    {"map", "Draw the grid as a PNG or SVG picture, with costs and a route, or costs to targets and escape routes",
     "Exit status: 0 done, 1 input or output error, 2 usage error, 130 interrupted.", defineMapCommand},
    {"surface",
     "Write each cell's least cost from the nearest source, or to the cheapest target, as a raster (needs GDAL)",
     "Exit status: 0 done, 1 input or output error, 2 usage error, 130 interrupted.", defineSurfaceCommand},
    {"escapeways",
     "Write each place's two routes of least total cost that share no cell but the place to two different refuges",
     "Exit status: 0 done, 1 input or output error, 2 usage error, 130 interrupted.", defineEscapewaysCommand},
    {"merge", "Join shard results files, in order, into one results file",
     "Exit status: 0 done, 1 input or output error, 2 usage error, 130 interrupted.", defineMergeCommand},
};

// Leaves the settings at their defaults except for the stop flag; runDialogue fills in the paths.
ExitStatus runDialogueOnConsole(std::istream& in, std::ostream& out) {
  JobSettings settings;
  settings.stop = &installInterruptHandlers();
  const auto style = standardOutputIsTerminal() ? ProgressPrinter::Style::kOverwrite : ProgressPrinter::Style::kLines;
  return runDialogue(in, out, settings, ProgressDisplay{style, false});
}

}  // namespace

int runCommandLine(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err) {
  ignoreFileSizeSignal();  // a file-size limit then fails the write, which is reported
  if (argc <= 1) return runDialogueOnConsole(in, out);

  CLI::App app("Least flow-aware travel costs between every pair of open points of a mine grid.", "quorvane");
  app.set_version_flag("--version", std::string("quorvane ") + QUORVANE_VERSION);
  app.require_subcommand(0, 1);
  CommandRun runs[std::size(kCommands)];
  CLI::App* apps[std::size(kCommands)];
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    const Command& command = kCommands[i];
    apps[i] = *command.name == '\0' ? &app : app.add_subcommand(command.name, command.summary);
    // Set on each: a subcommand would otherwise inherit the program's.
    apps[i]->footer(command.footer);
    runs[i] = command.define(*apps[i]);
  }

  std::size_t chosen = 0;  // the all-pairs run unless a subcommand was named
  try {
    app.parse(argc, argv);
    for (std::size_t i = 1; i < std::size(kCommands); ++i) {
      if (apps[i]->parsed()) chosen = i;
    }
    if (chosen == 0 && app.get_option("POINTS")->count() == 0) throw CLI::RequiredError("POINTS");
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitSuccess;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return kExitSuccess;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return kExitSuccess;
  } catch (const CLI::ParseError& e) {
    // The usage of the command the mistake was made in: a subcommand counts
    // as parsed from its name on.
    std::size_t mistaken = 0;
    for (std::size_t i = 1; i < std::size(kCommands); ++i) {
      if (apps[i]->parsed()) mistaken = i;
    }
    reportError(err, e.what());
    err << usageText(*apps[mistaken], mistaken == 0 ? "quorvane" : std::string("quorvane ") + kCommands[mistaken].name);
    return kExitUsage;
  }
  try {
    return runs[chosen](CommandStreams{in, out, err});
  } catch (const std::bad_alloc&) {
    // The estimates before each large allocation should have said so; this
    // is the last line of defence against an abort.
    out.flush();
    reportError(err, "out of memory; a smaller grid, fewer threads (-j) or a larger memory limit is needed");
    return kExitFailure;
  }
}

}  // namespace quorvane
