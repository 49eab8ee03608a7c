// The all-pairs run from the command line: quorvane POINTS [options].
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/job.hpp"
#include "main/option_values.hpp"
#include "main/shard.hpp"
#include "main/terminal.hpp"

namespace quorvane {
namespace {

struct AllPairsArguments {
  JobSettings settings;
  std::string engine = "fast";
  std::string shard = "1/1";
  std::string precision = "6";
  bool quiet = false;
  CLI::Option* output = nullptr;
};

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

// The settings the parsed values ask for, with the defaults that depend on
// other options filled in.
JobSettings settingsFrom(const AllPairsArguments& arguments) {
  JobSettings settings = arguments.settings;
  settings.engine = *engineFromName(arguments.engine);
  settings.shard = *parseShard(arguments.shard);
  settings.precision = precisionFrom(arguments.precision);
  if (arguments.output->count() == 0 && !settings.shard.whole()) {
    settings.outputPath =
        "results.part-" + std::to_string(settings.shard.index) + "-of-" + std::to_string(settings.shard.count) + ".csv";
  }
  settings.progressStyle = arguments.quiet              ? ProgressPrinter::Style::kSilent
                           : standardOutputIsTerminal() ? ProgressPrinter::Style::kOverwrite
                                                        : ProgressPrinter::Style::kLines;
  return settings;
}

ExitStatus runAllPairsCommand(const AllPairsArguments& arguments, const CommandStreams& streams) {
  JobSettings settings = settingsFrom(arguments);
  settings.stop = &installInterruptHandlers();
  NullBuffer discard;
  std::ostream silent(&discard);
  const JobOutcome outcome = runJob(settings, arguments.quiet ? silent : streams.out, streams.err);
  if (outcome.stopped) {
    streams.out.flush();
    streams.err << "\nquorvane: interrupted; " << outcome.startsWritten << " of " << outcome.starts
                << " start blocks are saved. Run the same command with --resume to continue.\n";
    return kExitInterrupted;
  }
  return kExitSuccess;
}

}  // namespace

CommandRun defineAllPairsCommand(CLI::App& app) {
  auto arguments = std::make_shared<AllPairsArguments>();
  JobSettings& settings = arguments->settings;
  app.add_option("POINTS", settings.pointsPath, "Points file: a header line, then x,y,t rows");
  arguments->output = app.add_option("-o,--output", settings.outputPath, "Results file")
                          ->capture_default_str()
                          ->check(kFileName)
                          ->option_text("FILE (default results.csv)");
  app.add_option("-j,--threads", settings.threads, "Worker threads (default: all hardware threads)")
      ->check(CLI::Range(1u, 4096u));
  app.add_option("--engine", arguments->engine, "fast, or reference: one A* search per pair, for cross-checks")
      ->check(CLI::IsMember({"fast", "reference"}))
      ->capture_default_str();
  app.add_option("--shard", arguments->shard,
                 "Compute the K-th of N slices of the starts (default output results.part-K-of-N.csv)")
      ->check(kShardText);
  app.add_flag("--resume", settings.resume, "Continue the interrupted run that writes the same results file");
  app.add_option("--precision", arguments->precision, "Significant digits of cost and distance, or 'full' (default 6)")
      ->check(kPrecisionText);
  app.add_flag("-q,--quiet", arguments->quiet, "No progress or closing messages");
  return [arguments](const CommandStreams& streams) {
    return reportingFailures(streams.out, streams.err, true, [&] { return runAllPairsCommand(*arguments, streams); });
  };
}

}  // namespace quorvane
