// Command-line parsing with CLI11, and the batch run it starts.
#include "main/cli.hpp"

#include <CLI/CLI.hpp>

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "grid/input_error.hpp"
#include "main/dialogue.hpp"
#include "main/exit_status.hpp"
#include "main/interrupt.hpp"
#include "main/job.hpp"
#include "main/route.hpp"
#include "main/terminal.hpp"
#include "map/map_request.hpp"
#include "results/merge.hpp"
#include "results/output_error.hpp"

namespace quorvane {
namespace {

constexpr const char* kUsage =
    "Usage: quorvane [POINTS [-o FILE] [-j N] [--engine fast|reference] [--shard K/N] [--resume]\n"
    "                        [--precision P|full] [-q]]\n"
    "       quorvane route POINTS X1,Y1 X2,Y2\n"
    "       quorvane map POINTS -o FILE.png|FILE.svg [--from X,Y [--to X,Y]]\n"
    "       quorvane merge OUTPUT SHARD...\n"
    "Run 'quorvane --help' for details.\n";

constexpr const char* kFooter =
    "With no arguments, quorvane asks for the points file at a prompt.\n"
    "\n"
    "Exit status: 0 done, 1 input or output error, 2 usage error, 130 interrupted\n"
    "(an interrupted run continues with the same command and --resume).";

std::optional<Point> parsePoint(const std::string& text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  Point p;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto x = std::from_chars(begin, begin + comma, p.x);
  const auto y = std::from_chars(begin + comma + 1, end, p.y);
  if (x.ec != std::errc() || x.ptr != begin + comma || y.ec != std::errc() || y.ptr != end) return std::nullopt;
  return p;
}

// CLI11 validators that turn bad values into usage errors.
const CLI::Validator kPointText(
    [](std::string& text) { return parsePoint(text) ? std::string() : "expected X,Y (two whole numbers), got " + text; },
    "X,Y");
const CLI::Validator kPictureName(
    [](std::string& text) { return mapFormatOf(text) ? std::string() : "expected a name ending .png or .svg, got " + text; },
    "FILE.png|FILE.svg");
const CLI::Validator kShardText(
    [](std::string& text) { return parseShard(text) ? std::string() : "expected K/N with 1 <= K <= N, got " + text; },
    "K/N");
const CLI::Validator kPrecisionText(
    [](std::string& text) {
      if (text == "full") return std::string();
      int digits = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), digits);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size() && digits >= 1 && digits <= 17) return std::string();
      return "expected 1 to 17 significant digits or 'full', got " + text;
    },
    "P|full");

Precision precisionFrom(const std::string& text) {
  if (text == "full") return Precision{kShortestDigits};
  return Precision{std::stoi(text)};
}

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

}  // namespace

int runCommandLine(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err) {
  if (argc <= 1) {
    JobSettings dialogueSettings;
    dialogueSettings.stop = &installInterruptHandlers();
    if (!standardOutputIsTerminal()) dialogueSettings.progressStyle = ProgressPrinter::Style::kLines;
    return runDialogue(in, out, dialogueSettings);
  }

  CLI::App app("Least flow-aware travel costs between every pair of open points of a mine grid.", "quorvane");
  app.set_version_flag("--version", std::string("quorvane ") + QUORVANE_VERSION);
  app.footer(kFooter);
  app.require_subcommand(0, 1);

  JobSettings settings;
  std::string engine = "fast";
  std::string shard = "1/1";
  std::string precision = "6";
  bool quiet = false;
  app.add_option("POINTS", settings.pointsPath, "Points file: a header line, then x,y,t rows");
  CLI::Option* output = app.add_option("-o,--output", settings.outputPath, "Results file")
                            ->capture_default_str()
                            ->option_text("FILE (default results.csv)");
  app.add_option("-j,--threads", settings.threads, "Worker threads (default: all hardware threads)")
      ->check(CLI::Range(1u, 4096u));
  app.add_option("--engine", engine, "fast, or reference: one A* search per pair, for cross-checks")
      ->check(CLI::IsMember({"fast", "reference"}))
      ->capture_default_str();
  app.add_option("--shard", shard,
                 "Compute the K-th of N slices of the starts (default output results.part-K-of-N.csv)")
      ->check(kShardText);
  app.add_flag("--resume", settings.resume, "Continue the interrupted run that writes the same results file");
  app.add_option("--precision", precision, "Significant digits of cost and distance, or 'full' (default 6)")
      ->check(kPrecisionText);
  app.add_flag("-q,--quiet", quiet, "No progress or closing messages");

  CLI::App* route = app.add_subcommand("route", "Print the least-cost route between two open points");
  std::string routePoints;
  std::string routeFrom;
  std::string routeTo;
  route->add_option("POINTS", routePoints, "Points file")->required();
  route->add_option("FROM", routeFrom, "Start X,Y")->required()->check(kPointText);
  route->add_option("TO", routeTo, "Goal X,Y")->required()->check(kPointText);
  route->add_option("--precision", precision, "Significant digits of the cost, or 'full'")->check(kPrecisionText);

  CLI::App* map = app.add_subcommand("map", "Draw the grid as a PNG or SVG picture, with costs and a route");
  MapRequest mapRequest;
  std::string mapFrom;
  std::string mapTo;
  map->add_option("POINTS", mapRequest.pointsPath, "Points file")->required();
  map->add_option("-o,--output", mapRequest.outputPath, "Picture file to write (required)")
      ->required()
      ->option_text("FILE.png|FILE.svg")
      ->check(kPictureName);
  CLI::Option* mapFromOption =
      map->add_option("--from", mapFrom, "Colour each cell by its least cost from this open point")
          ->option_text("X,Y")
          ->check(kPointText);
  map->add_option("--to", mapTo, "Also draw the least-cost route from --from to this open point")
      ->option_text("X,Y")
      ->check(kPointText)
      ->needs(mapFromOption);

  CLI::App* merge = app.add_subcommand("merge", "Join shard results files, in order, into one results file");
  std::string mergeOutput;
  std::vector<std::string> mergeShards;
  merge->add_option("OUTPUT", mergeOutput, "Merged results file")->required();
  merge->add_option("SHARD", mergeShards, "Shard results files, first to last")->required();

  try {
    app.parse(argc, argv);
    if (!*route && !*map && !*merge && settings.pointsPath.empty()) throw CLI::RequiredError("POINTS");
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
    err << "quorvane: error: " << e.what() << "\n" << kUsage;
    return kExitUsage;
  }

  try {
    if (*route) {
      printRoute(routePoints, *parsePoint(routeFrom), *parsePoint(routeTo), precisionFrom(precision), out);
      return kExitSuccess;
    }
    if (*map) {
      const MapDrawer draw = installedMapDrawer();
      if (draw == nullptr) {
        err << "quorvane: error: this quorvane was built without drawing support (Cairo), so it cannot draw maps\n";
        return kExitFailure;
      }
      if (!mapFrom.empty()) mapRequest.from = parsePoint(mapFrom);
      if (!mapTo.empty()) mapRequest.to = parsePoint(mapTo);
      try {
        draw(mapRequest);
      } catch (const OutputError& e) {
        err << "quorvane: error: " << e.what() << "\n";  // no progress line to end first
        return kExitFailure;
      }
      return kExitSuccess;
    }
    if (*merge) {
      mergeResultsFiles(mergeShards, mergeOutput);
      return kExitSuccess;
    }

    settings.engine = *engineFromName(engine);
    settings.shard = *parseShard(shard);
    settings.precision = precisionFrom(precision);
    if (output->count() == 0 && !settings.shard.whole()) {
      settings.outputPath = "results.part-" + std::to_string(settings.shard.index) + "-of-" +
                            std::to_string(settings.shard.count) + ".csv";
    }
    settings.progressStyle = quiet                        ? ProgressPrinter::Style::kSilent
                             : standardOutputIsTerminal() ? ProgressPrinter::Style::kOverwrite
                                                          : ProgressPrinter::Style::kLines;
    settings.stop = &installInterruptHandlers();

    NullBuffer discard;
    std::ostream silent(&discard);
    const JobOutcome outcome = runJob(settings, quiet ? silent : out, err);
    if (outcome.stopped) {
      out.flush();
      err << "\nquorvane: interrupted; " << outcome.startsWritten << " of " << outcome.starts
          << " start blocks are saved. Run the same command with --resume to continue.\n";
      return kExitInterrupted;
    }
    return kExitSuccess;
  } catch (const InputError& e) {
    out.flush();
    err << "quorvane: error: " << e.what() << "\n";
  } catch (const OutputError& e) {
    out.flush();
    err << "\nquorvane: error: " << e.what() << "\n";
  }
  return kExitFailure;
}

}  // namespace quorvane
