// The all-pairs run from the command line: quorvane POINTS [options].
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "main/command_messages.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "main/run_job.hpp"
#include "main/terminal.hpp"
#include "run/job.hpp"
#include "run/matrix_plan.hpp"
#include "run/shard.hpp"
#include "system/worker_threads.hpp"

namespace quorvane {
namespace {

// Turns the options of the all-pairs run into a JobSettings and runs the job with it. Defining the
// command binds the options to one shared record of parsed values. Once parsing is over, the
// returned function turns that record into settings, checks the options against one another and
// hands the result to runJob. Combinations that parsing cannot judge, such as --dtype with a text
// format, are refused at that point with the usage status. The conversions build on each other:
// shard and format decide the default output name, and engine and limits must be in place before
// the batching is chosen.
struct AllPairsArguments {
  // Options that need no conversion are parsed straight into this; the text fields below are
  // converted by settingsFrom.
  JobSettings settings;
  std::string engine = "fast";
  std::string shard = "1/1";
  std::string precision = "6";
  // Empty means --format was not given, and the output name decides.
  std::string format;
  std::string dtype = "float64";
  std::string coords = "cells";
  PriceTexts prices;
  std::string batching = "auto";
  std::string sweeps = "auto";
  GridOptions grid;
  double maxCost = 0.0;
  bool quiet = false;
  bool countWorkers = false;
  bool showPlan = false;
  // The app owns these options, so it must still exist when the command runs. They are kept for
  // their count(), which tells a value the user typed from a default that happens to be equal.
  CLI::Option* output = nullptr;
  CLI::Option* precisionOption = nullptr;
  CLI::Option* dtypeOption = nullptr;
  CLI::Option* maxCostOption = nullptr;
};

// The answer's format: --format, else the output name's ending, else CSV.
// Throws CLI::ValidationError where the two disagree or an option given
// does not apply to the format.
AnswerFormat formatFrom(const AllPairsArguments& arguments) {
  // Empty when the name's ending stands for no format; such a name goes with whatever --format
  // says.
  const std::optional<AnswerFormat> named = answerFormatOfName(arguments.settings.outputPath);
  AnswerFormat format = named.value_or(AnswerFormat::kCsv);
  if (!arguments.format.empty()) {
    // Dereferenced untested because the IsMember check on --format has already refused other
    // names. A name added to that list must be known to answerFormatNamed too.
    format = *answerFormatNamed(arguments.format);
    // Only a name the user typed can conflict: --format npy alone is accepted although the default
    // name ends in .csv, and settingsFrom then picks a matching name. With -o a.csv, --format npy
    // is refused.
    if (arguments.output->count() > 0 && named && *named != format) {
      throw CLI::ValidationError("--format", "the output name " + arguments.settings.outputPath + " ends in ." +
                                                 answerFormatName(*named) + ", not ." + arguments.format);
    }
  }
  // The count is asked, not the value, because precision holds "6" even when the option was not
  // given.
  if (format == AnswerFormat::kNpy && arguments.precisionOption->count() > 0) {
    throw CLI::ValidationError("--precision", "a .npy matrix holds whole doubles; --precision applies to text");
  }
  if (format != AnswerFormat::kNpy && arguments.dtypeOption->count() > 0) {
    throw CLI::ValidationError("--dtype", "only a .npy matrix has a value type; the text has --precision");
  }
  return format;
}

// How the sources reach the search (a hidden option, for tests and
// benchmarks: every way writes the same bytes). A forced way the question
// cannot take is refused rather than quietly replaced. Throws
// CLI::ValidationError.
SourceBatching batchingFrom(const AllPairsArguments& arguments, const JobSettings& settings) {
  if (arguments.batching == "auto") return SourceBatching::kAuto;
  if (arguments.batching == "none") return SourceBatching::kNone;
  // Checked here because the hidden option has no check of its own while parsing. It comes before
  // the engine test, so a misspelt way is reported as such under either engine.
  if (arguments.batching != "measured" && arguments.batching != "batch-sweep") {
    throw CLI::ValidationError("--batching", arguments.batching + " is none of auto, none, measured, batch-sweep");
  }
  if (settings.engine != Engine::kFast) {
    throw CLI::ValidationError("--batching", "batches of sources are the fast engine's; --engine " + arguments.engine +
                                                 " takes one source at a time");
  }
  if (arguments.batching == "measured") return SourceBatching::kMeasured;
  // Only batch-sweep is refused with these limits; measured has already returned above and is
  // accepted with them. Both values must be in settings by now.
  if (settings.maxCost || settings.nearest > 0) {
    throw CLI::ValidationError("--batching",
                               "the batch sweep runs every source to its end; --max-cost and "
                               "--nearest need a sweep per source that stops early");
  }
  return SourceBatching::kAlwaysBatched;
}

// Where the sweeps start (a hidden option, for tests and benchmarks: the
// costs are the same up to the last bits). Throws CLI::ValidationError for a
// way the question cannot take.
SweepOrigin sweepsFrom(const AllPairsArguments& arguments, const JobSettings& settings) {
  if (arguments.sweeps == "auto") return SweepOrigin::kAuto;
  if (arguments.sweeps == "sources") return SweepOrigin::kSources;
  if (arguments.sweeps != "targets") {
    throw CLI::ValidationError("--sweeps", arguments.sweeps + " is none of auto, sources, targets");
  }
  if (settings.engine != Engine::kFast) {
    throw CLI::ValidationError("--sweeps", "sweeps from the targets are the fast engine's; --engine " +
                                               arguments.engine + " searches pair by pair");
  }
  // Even --batching none is refused here, since any forced batching speaks of sweeps from the
  // sources. With --sweeps sources, which returned earlier, every accepted batching may be
  // combined.
  if (arguments.batching != "auto") {
    throw CLI::ValidationError("--sweeps", "--batching groups the sweeps from the sources; --sweeps targets has none");
  }
  return SweepOrigin::kTargets;
}

// For --shard 2/3 the name is results.part-2-of-3.csv as text but results.npy as a matrix; the
// whole run, 1/1, gives results.csv.
std::string defaultOutputName(const Shard& shard, AnswerFormat format) {
  const std::string ending = std::string(".") + answerFormatName(format);
  // The shards of a matrix write one shared file; text shards a file each.
  if (shard.whole() || format == AnswerFormat::kNpy) return "results" + ending;
  return "results.part-" + std::to_string(shard.index) + "-of-" + std::to_string(shard.count) + ending;
}

// The settings the parsed values ask for, with the defaults that depend on
// other options filled in.
JobSettings settingsFrom(const AllPairsArguments& arguments) {
  // Works on a copy, so the parsed values stay as the user gave them.
  JobSettings settings = arguments.settings;
  // The check on --engine lets only known names through, so the result is dereferenced without a
  // test; --shard relies on kShardText in the same way.
  settings.engine = *engineFromName(arguments.engine);
  settings.prices = pricesFrom(arguments.prices);
  settings.gridReading = gridReadingFrom(arguments.grid, arguments.prices, nullptr);
  // The reference A* steers by step lengths, below which a downhill step may cost.
  if (settings.engine != Engine::kFast && !arguments.grid.elevation.empty()) {
    throw CLI::ValidationError("--engine",
                               "--elevation prices steps below their length, which the reference "
                               "engine's A* cannot take; use --engine fast");
  }
  settings.shard = *parseShard(arguments.shard);
  settings.precision = precisionFrom(arguments.precision);
  settings.format = formatFrom(arguments);
  // Parsing admits just two values for --dtype and for --coords, so anything but float32 means
  // float64, and anything but map means cells.
  settings.float32 = arguments.dtype == "float32";
  settings.mapCoordinates = arguments.coords == "map";
  // Copied only when given, as the 0.0 in arguments is a placeholder and not a limit.
  if (arguments.maxCostOption->count() > 0) settings.maxCost = arguments.maxCost;
  // Needs shard and format settled above, and replaces the default name only after formatFrom has
  // read it.
  if (arguments.output->count() == 0) settings.outputPath = defaultOutputName(settings.shard, settings.format);
  // Comes after engine, maxCost and nearest are in settings, because batchingFrom reads all three;
  // sweepsFrom reads the engine.
  settings.batching = batchingFrom(arguments, settings);
  settings.sweeps = sweepsFrom(arguments, settings);
  return settings;
}

// Quiet wins over the terminal test. Off a terminal, in a pipe or a file, progress comes as lines,
// since overwriting a line works only on a console.
ProgressDisplay displayFrom(const AllPairsArguments& arguments) {
  const auto style = arguments.quiet              ? ProgressPrinter::Style::kSilent
                     : standardOutputIsTerminal() ? ProgressPrinter::Style::kOverwrite
                                                  : ProgressPrinter::Style::kLines;
  return ProgressDisplay{style, true, true};
}

// The plan the run followed, and how the trials of batches against sweeps
// it ran ended (those since `before`).
void showPlan(const MatrixPlan& plan, const BatchTrialCounts& before, const CommandStreams& streams) {
  streams.err << "quorvane: plan sweeps=" << (plan.fromTargets ? "targets" : "sources")
              << " batched=" << (plan.batched ? "yes" : "no") << " workers=" << plan.workers << "\n";
  // The counts are running totals, so the difference gives this run's share: 3 before and 10 after
  // means 7.
  const BatchTrialCounts after = batchTrialsSoFar();
  streams.err << "quorvane: batch trials won by batches=" << after.wonByBatches - before.wonByBatches
              << " by sweeps=" << after.wonBySweeps - before.wonBySweeps << "\n";
}

ExitStatus runAllPairsCommand(const AllPairsArguments& arguments, const CommandStreams& streams) {
  JobSettings settings;
  // Parsing has ended by now, so the parse error handling in runCommandLine no longer applies.
  // Without this catch a refused combination would leave the command as an unhandled exception
  // instead of one error line and the usage status.
  try {
    settings = settingsFrom(arguments);
  } catch (const CLI::ValidationError& e) {
    reportError(streams.err, e.what());
    return kExitUsage;
  }
  const CommandMessages messages(streams, arguments.quiet);
  // Set here and not in settingsFrom, because the stream belongs to messages, which is made once
  // the settings are accepted. The settings keep only a pointer, so messages must outlive the run.
  settings.gridReading.notes = &messages.notes();
  settings.stop = &installInterruptHandlers();
  // Taken before runJob, so that showPlan can subtract it.
  const BatchTrialCounts trialsBefore = batchTrialsSoFar();
  // Progress and the closing lines share standard output; -q silences both.
  const JobOutcome outcome = runJob(settings, messages.closing(), messages.notes(), displayFrom(arguments));
  // This and the plan come before the test for an interruption, so a stopped run reports them too.
  // They go straight to the error stream, which -q does not silence.
  if (arguments.countWorkers) {
    streams.err << "quorvane: " << workerThreadCounts().started << " worker threads started besides this one\n";
  }
  if (arguments.showPlan) showPlan(outcome.plan, trialsBefore, streams);
  if (outcome.stopped) {
    // Pushes out buffered standard output first, so that the report of the interruption follows it
    // on a console.
    streams.out.flush();
    streams.err << "quorvane: interrupted; " << outcome.sourcesWritten << " of " << outcome.sources
                << " source blocks are saved. Run the same command with --resume to continue.\n";
    return kExitInterrupted;
  }
  return kExitSuccess;
}

// The options that force how the sources are searched, hidden from the help:
// for tests and benchmarks, since the answer is the same every way (with
// --sweeps, up to the last bits).
void addHiddenEngineOptions(CLI::App& app, AllPairsArguments& arguments) {
  // An empty group name keeps an option out of the help in CLI11, while it is still parsed as
  // usual.
  app.add_option("--batching", arguments.batching,
                 "auto, none (a sweep per source), measured (batches of sources, each the faster way) or "
                 "batch-sweep (batches, each by the batch sweep)")
      ->group("");
  app.add_option("--sweeps", arguments.sweeps,
                 "auto, sources (a sweep per source) or targets (a sweep per target, over the reversed graph)")
      ->group("");
  app.add_flag("--count-workers", arguments.countWorkers,
               "Say at the end how many worker threads the run started (those it took beyond the main thread)")
      ->group("");
  app.add_flag("--show-plan", arguments.showPlan,
               "Say at the end how the run swept (from the sources or the targets), whether in batches, on how "
               "many workers, and how the trials of batches against sweeps ended")
      ->group("");
}

}  // namespace

CommandRun defineAllPairsCommand(CLI::App& app) {
  // CLI11 keeps references to these fields and writes to them during parsing, after this function
  // has returned. The returned function holds the shared pointer and so keeps them alive; a local
  // struct would leave the references dangling.
  auto arguments = std::make_shared<AllPairsArguments>();
  JobSettings& settings = arguments->settings;
  // Not marked required, because a subcommand such as route is parsed through the same app and
  // would then fail without it. runCommandLine tests for it instead, looking it up by the name
  // POINTS, so a new name must be changed there too.
  app.add_option("POINTS", settings.pointsPath,
                 "Points file (a header line, then x,y,t rows) or flow-angle raster (needs GDAL)");
  arguments->output = app.add_option("-o,--output", settings.outputPath, "Results file")
                          ->capture_default_str()
                          ->check(kFileName)
                          ->option_text("FILE (default results.csv; .csv.zst and .npy choose those formats)");
  // The range is tested only on a value the user gives, not on the default.
  app.add_option("-j,--threads", settings.threads, "Worker threads (default: one per CPU this process may use)")
      ->check(CLI::Range(1u, 4096u));
  app.add_option("--engine", arguments->engine, "fast, or reference: one A* search per pair, for cross-checks")
      ->check(CLI::IsMember({"fast", "reference"}))
      ->capture_default_str();
  addPricesOption(app, arguments->prices);
  addHiddenEngineOptions(app, *arguments);
  addGridOptions(app, arguments->grid);
  app.add_option("--shard", arguments->shard,
                 "Compute the K-th of N slices of the sources (default output results.part-K-of-N.csv)")
      ->check(kShardText);
  app.add_flag("--resume", settings.resume, "Continue the interrupted run that writes the same results file");
  arguments->precisionOption = app.add_option("--precision", arguments->precision,
                                              "Significant digits of cost and distance, or 'full' (default 6)")
                                   ->check(kPrecisionText);
  app.add_option("--sources", settings.sourcesPath,
                 "Only from the sources listed in this file (x,y cells, X,Y map points, or a vector layer)")
      ->option_text("FILE")
      ->check(kFileName);
  app.add_option("--targets", settings.targetsPath,
                 "Only to the targets listed in this file (x,y cells, X,Y map points, or a vector layer)")
      ->option_text("FILE")
      ->check(kFileName);
  // allowTimeUnits returns the option it is given, and settingsFrom later asks its count to learn
  // whether there is a limit.
  arguments->maxCostOption = allowTimeUnits(app.add_option("--max-cost", arguments->maxCost,
                                                           "Leave out pairs dearer than C (and stop each sweep there); "
                                                           "with --speeds, seconds or a time: 90s, 30min, 1.5h")
                                                ->option_text("C")
                                                ->check(kCostText),
                                            arguments->prices);
  // Zero cannot be asked for, since batchingFrom takes a nearest above 0 as the sign that a limit
  // was set.
  app.add_option("--nearest", settings.nearest, "For each source, only the K cheapest other targets, cheapest first")
      ->option_text("K")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 40));
  app.add_option("--format", arguments->format, "csv, csv.zst or npy (default: by the output name's ending)")
      ->check(CLI::IsMember({"csv", "csv.zst", "npy"}));
  arguments->dtypeOption = app.add_option("--dtype", arguments->dtype, "Values of a .npy matrix: float64 or float32")
                               ->check(CLI::IsMember({"float64", "float32"}));
  app.add_option("--coords", arguments->coords,
                 "Point columns as cell indices, or as map coordinates of the cell centres (the raster's "
                 "georeference; cell units, centre x+0.5, y+0.5, for a points file)")
      ->check(CLI::IsMember({"cells", "map"}))
      ->capture_default_str();
  // The number in the help is built from the constant, so the two cannot drift apart.
  app.add_flag("--all", settings.all,
               "Every pair even of a grid with more than " + std::to_string(kOpenPointsWithoutAll) +
                   " open points when neither --sources nor --targets is given");
  app.add_flag("-q,--quiet", arguments->quiet, "No progress, notes or closing messages; errors are still shown");
  // Capturing the pointer by value is what keeps the parsed values alive until the run. Input,
  // output and usage errors and interruptions become an exit status here; a failed allocation
  // passes through to runCommandLine.
  return [arguments](const CommandStreams& streams) {
    return reportingFailures(streams.out, streams.err, [&] { return runAllPairsCommand(*arguments, streams); });
  };
}

}  // namespace quorvane
