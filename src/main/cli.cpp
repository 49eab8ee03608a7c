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
#include "system/file_system.hpp"

namespace quorvane {
namespace {

// Drives the program from its arguments: none starts the console dialogue, otherwise one table of
// commands supplies the options, the usage text and the code to run. runCommandLine lets each row
// define its options on a CLI11 app before parsing and keeps the CommandRun it returns. After the
// parse it calls the one for the chosen row, with the streams it was given. Row 0 has to stay the
// all-pairs run, since it lives on the program itself and is the choice when no subcommand is
// named.
struct Command {
  const char* name;  // empty: the all-pairs run, on the program itself
  const char* summary;
  const char* usage;  // its line of the usage text
  CommandRun (*define)(CLI::App&);
};

// Every command of the program. A new one is a function in its own file and
// a row here.
constexpr Command kCommands[] = {
    {"", "",
     "quorvane [POINTS [-o FILE] [-j N] [--engine fast|reference] [--shard K/N] [--resume]\n"
     "                        [--precision P|full] [-q] [--sources FILE] [--targets FILE]\n"
     "                        [--max-cost C] [--nearest K] [--format csv|csv.zst|npy] [--dtype float32]\n"
     "                        [--coords cells|map] [--all] [--prices WITH,ACROSS,AGAINST]]",
     defineAllPairsCommand},
    {"route",
     "Print the least-cost route between two open points, or from each source to its cheapest target; or write "
     "them as lines",
     "quorvane route POINTS X1,Y1|FILE X2,Y2|FILE [--precision P|full | -o FILE.gpkg|FILE.geojson]\n"
     "                        [--coords cells|map] [--prices WITH,ACROSS,AGAINST]\n"
     "       quorvane route POINTS --from X,Y|FILE --to X,Y|FILE [--precision P|full | -o FILE.gpkg|FILE.geojson]\n"
     "                        [--coords cells|map] [--prices WITH,ACROSS,AGAINST]",
     defineRouteCommand},
    {"map", "Draw the grid as a PNG or SVG picture, with costs and a route, or costs to targets and escape routes",
     "quorvane map POINTS -o FILE.png|FILE.svg [--from X,Y|FILE [--to X,Y|FILE]] [--coords cells|map]\n"
     "                        [--prices WITH,ACROSS,AGAINST]\n"
     "       quorvane map POINTS -o FILE.png|FILE.svg --escape-to X,Y|FILE [--escape-to X,Y|FILE]...\n"
     "                        [--from X,Y|FILE]... [--coords cells|map] [--prices WITH,ACROSS,AGAINST]",
     defineMapCommand},
    {"surface",
     "Write each cell's least cost from the nearest source, or to the cheapest target, as a raster (needs GDAL)",
     "quorvane surface POINTS (--from X,Y|FILE [--from X,Y|FILE]... | --to X,Y|FILE [--to X,Y|FILE]...)\n"
     "                        -o COST.tif [--backlink FILE] [--allocation FILE] [--max-cost C] [--coords cells|map]\n"
     "                        [--prices WITH,ACROSS,AGAINST]",
     defineSurfaceCommand},
    {"merge", "Join shard results files, in order, into one results file", "quorvane merge OUTPUT SHARD...",
     defineMergeCommand},
};

// The numbers repeat the exit status constants in words, so a change to those has to be made here
// as well.
constexpr const char* kFooter =
    "With no arguments, quorvane asks for the points file at a prompt.\n"
    "\n"
    "Exit status: 0 done, 1 input or output error, 2 usage error, 130 interrupted\n"
    "(an interrupted run continues with the same command and --resume).";

// The first row gets "Usage: " and later ones seven spaces, the same width, so that the commands
// line up. Further lines within a row carry their own indentation in the table.
std::string usageText() {
  std::string text;
  for (const Command& command : kCommands)
    text += (text.empty() ? "Usage: " : "       ") + std::string(command.usage) + "\n";
  return text + "Run 'quorvane --help' for details.\n";
}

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
  // Decided before CLI11 sees anything, so a bare call opens the prompt and does not fail for want
  // of POINTS.
  if (argc <= 1) return runDialogueOnConsole(in, out);

  CLI::App app("Least flow-aware travel costs between every pair of open points of a mine grid.", "quorvane");
  app.set_version_flag("--version", std::string("quorvane ") + QUORVANE_VERSION);
  app.footer(kFooter);
  // Zero subcommands means the all-pairs run; two in one call are a parse error.
  app.require_subcommand(0, 1);
  // Both arrays run parallel to kCommands, so one index finds a command's row, its app and its
  // callback. The callbacks are held from before the parse because they can own the storage that
  // the options write to, as the all-pairs one does.
  CommandRun runs[std::size(kCommands)];
  CLI::App* apps[std::size(kCommands)];
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    const Command& command = kCommands[i];
    apps[i] = *command.name == '\0' ? &app : app.add_subcommand(command.name, command.summary);
    runs[i] = command.define(*apps[i]);
  }

  std::size_t chosen = 0;  // the all-pairs run unless a subcommand was named
  // Help and version requests arrive as exceptions derived from CLI::ParseError, so their handlers
  // must stand before the general one. Behind it, --help would print an error and return
  // kExitUsage.
  try {
    app.parse(argc, argv);
    // Starts at 1 because row 0 is the program's own app and not a subcommand to look for.
    for (std::size_t i = 1; i < std::size(kCommands); ++i) {
      if (apps[i]->parsed()) chosen = i;
    }
    // POINTS is tested here and not marked as required on the app, since CLI11 would then demand
    // it in front of a subcommand too. Thrown inside the try, the error gets the same message and
    // usage text as any other parse error.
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
    reportError(err, e.what());
    err << usageText();
    return kExitUsage;
  }
  try {
    // Runs outside the parse handlers, so a command turns its own failures into an exit status;
    // only running out of memory is handled here for all of them.
    return runs[chosen](CommandStreams{in, out, err});
  } catch (const std::bad_alloc&) {
    // The estimates before each large allocation should have said so; this
    // is the last line of defence against an abort.
    out.flush();
    reportError(err, "out of memory; a smaller grid, fewer threads (-j) or a larger memory limit is needed", true);
    return kExitFailure;
  }
}

}  // namespace quorvane
