// The escapeways command: quorvane escapeways INPUT --from PLACES --to
// REFUGES [--limit C] -o OUT, each place's two routes that share no cell but
// the place to two different refuges: its options, handed to
// findEscapewaysIn and writeEscapeways, its report (the page drawn with the
// picture through the map seam), and its closing messages.
#include <CLI/CLI.hpp>

#include <cctype>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/command_messages.hpp"
#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "main/sweep_watch.hpp"
#include "map/map_request.hpp"
#include "results/output_target.hpp"
#include "run/escapeway_marks.hpp"
#include "run/escapeways_job.hpp"
#include "run/escapeways_report.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The parsed command line. defineEscapewaysCommand binds each option to a member here, and
// writePairs reads them once parsing is done. An unset optional or an empty string means the
// option was not given, and the later branches test for exactly that.
struct EscapewaysArguments {
  std::string input;
  EscapeEnds ends;
  std::string coords = "cells";
  std::optional<double> limit;
  std::optional<double> marks;
  std::string marksOutput;
  std::string output;
  std::string report;
  PriceTexts prices;
  GridOptions grid;
  bool quiet = false;
};

// A CLI11 validator accepts by returning an empty string; any other string is the error shown. It
// gets the option's text by reference, so the case folding is done on a copy and the name stays as
// typed.
const CLI::Validator kEscapewaysName(
    [](std::string& text) {
      std::string lower = text;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The name must be strictly longer than the ending: "a.csv" passes with 5 characters against
      // 4, while a bare ".csv" is refused.
      for (const std::string_view ending : {".csv", ".gpkg", ".geojson", ".json"}) {
        if (lower.size() > ending.size() && lower.ends_with(ending)) return std::string();
      }
      return "expected a name ending .csv (a table), .gpkg (GeoPackage) or .geojson (GeoJSON), got " + text;
    },
    "FILE.csv|FILE.gpkg|FILE.geojson");

// Compares without regard to case by lowering `text` alone, so callers must give the endings in
// lower case: "Plan.CSV" matches ".csv", but no name would match ".CSV". As in kEscapewaysName,
// the ending by itself does not count as a name.
bool endsWithAny(const std::string& text, std::initializer_list<std::string_view> endings) {
  std::string lower = text;
  // The cast to unsigned char matters for bytes above 127, as in UTF-8 names: std::tolower is
  // undefined for negative values other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string_view ending : endings) {
    if (lower.size() > ending.size() && lower.ends_with(ending)) return true;
  }
  return false;
}

const CLI::Validator kReportName(
    [](std::string& text) {
      return endsWithAny(text, {".html", ".htm"}) ? std::string() : "expected a name ending .html, got " + text;
    },
    "REPORT.html");

// The label of each place in the picture: its name (or index), and its
// status where that is not ok; of each refuge, its name or index.
void labelPicture(MapRequest& request, const FoundEscapeways& found, const std::vector<EscapewayRow>& rows) {
  // Row k is taken to describe source k, so `rows` must keep the sources' order and be no longer
  // than that list. An unnamed third source is labelled "2", with its status after a colon when it
  // is not ok.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string& name = found.ends.sources[k].name;
    std::string label = name.empty() ? std::to_string(k) : name;
    if (rows[k].status != EscapewayStatus::kOk) label += std::string(": ") + escapewayStatusName(rows[k].status);
    request.startLabels.push_back(std::move(label));
  }
  for (std::size_t k = 0; k < found.ends.targets.size(); ++k) {
    // The length is tested before the name is read, because targetNames may be shorter than
    // targets. A refuge with no name falls back to its index from 0, such as "refuge 0".
    const bool named = k < found.ends.targetNames.size() && !found.ends.targetNames[k].empty();
    request.targetLabels.push_back(named ? found.ends.targetNames[k] : "refuge " + std::to_string(k));
  }
}

// The report's picture, as an SVG, or the line said in its place.
void drawReportPicture(const EscapewaysArguments& arguments, const GridReading& reading, const FoundEscapeways& found,
                       const std::vector<EscapewayRow>& rows, EscapewaysReportInputs& inputs) {
  // Without a map drawer the report is still made: the note takes the picture's place and no
  // request is built.
  if (mapDrawer() == nullptr) {
    inputs.pictureNote = "The picture needs the map component: " + missingMapSupport() + ".";
    return;
  }
  MapRequest request;
  // The request carries the input path and the --from and --to texts, not the routes already in
  // `found`; `found` and `rows` supply only the labels.
  request.pointsPath = arguments.input;
  request.escapeTo = {arguments.ends.to};
  request.escapeFrom = {arguments.ends.from};
  request.escapewayPairs = true;
  request.coords = pointFormFrom(arguments.coords);
  request.reading = reading;
  request.look.title = "Escapeways";
  request.look.labels = true;
  // The picture's costs are in the table's units, as the limit is.
  if (arguments.limit) request.look.highlightAbove = *arguments.limit;
  labelPicture(request, found, rows);
  // The request is moved away here, so the labels and every other setting must be in place before
  // this line.
  inputs.picture = drawMapPicture(std::move(request), MapFormat::kSvg);
}

// The report's page.
std::string reportHtml(const EscapewaysArguments& arguments, const GridReading& reading, const FoundEscapeways& found,
                       PointForm form) {
  // One set of rows serves both the picture's labels and the page, so a place has the same status
  // in each.
  const std::vector<EscapewayRow> rows = escapewayRows(found, form, arguments.limit);
  // The values go by position and must follow the order of the struct's fields. drawReportPicture
  // then sets either the picture or the note, never both.
  EscapewaysReportInputs inputs{
      arguments.input, arguments.ends.from, arguments.ends.to, arguments.output, arguments.limit, {}, {}};
  drawReportPicture(arguments, reading, found, rows, inputs);
  return escapewaysReportHtml(found, rows, inputs);
}

// The table or lines, the report and the marks, as the arguments ask.
WrittenEscapeways writeAll(const EscapewaysArguments& arguments, const GridReading& reading,
                           const FoundEscapeways& found, PointForm form, std::size_t& marks) {
  // Chooses one of three writers: with marks (and perhaps a report), the output alone, or the
  // table with its report. The page is built as an argument, before the writer is entered, so an
  // exception while drawing it leaves that writer uncalled. `marks` is passed on only in the first
  // case.
  const bool report = !arguments.report.empty();
  if (arguments.marks) {
    const EscapewaysWithMarks paths{arguments.output, arguments.report,
                                    report ? reportHtml(arguments, reading, found, form) : std::string(),
                                    arguments.marksOutput, *arguments.marks};
    return writeEscapewaysWithMarks(found, form, arguments.limit, paths, marks);
  }
  if (!report) return writeEscapeways(found, form, arguments.limit, arguments.output);
  return writeEscapewaysWithReport(found, form, arguments.limit, arguments.output, arguments.report,
                                   reportHtml(arguments, reading, found, form));
}

// --marks and --marks-output go together.
void requireMarksPair(const EscapewaysArguments& arguments) {
  // Both halves of the pair are settled first, so the checks after them can rely on a cost and a
  // file name being present together.
  if (arguments.marks && arguments.marksOutput.empty()) {
    throw UsageError("--marks C needs --marks-output FILE, the file the marks are written to");
  }
  if (!arguments.marks && !arguments.marksOutput.empty()) {
    throw UsageError("--marks-output needs --marks C, the cost between marks along each escapeway");
  }
  // Written as a negated comparison, which also refuses NaN.
  if (arguments.marks && !(*arguments.marks > 0)) throw UsageError("--marks: expected a cost above 0, got 0");
  if (arguments.marks && !endsWithAny(arguments.marksOutput, {".csv"})) {
    throw UsageError("--marks-output: expected a name ending .csv (a table), got " + arguments.marksOutput);
  }
}

ExitStatus writePairs(const EscapewaysArguments& arguments, const CommandStreams& streams,
                      const CommandMessages& messages) {
  requireMarksPair(arguments);
  // The arguments are const, so the ends are copied before the fields that depend on other
  // options, the form and keepTargetNames, are filled in.
  EscapeEnds ends = arguments.ends;
  ends.form = pointFormFrom(arguments.coords);
  const bool report = !arguments.report.empty();
  // The option's own check cannot see --report, so "-o routes.gpkg --report page.html" gets
  // through parsing and is refused here.
  if (report && !endsWithAny(arguments.output, {".csv"})) {
    throw UsageError("--report goes with a table (-o FILE.csv), written with it as one set; got " +
                     quotedName(arguments.output));
  }
  ends.keepTargetNames = report;
  const GridReading reading = gridReadingFrom(arguments.grid, arguments.prices, &messages.notes());
  // Before the searches: a folder that is missing or closed, an input named
  // as the output, or another run writing it costs no sweep.
  std::vector<NamedOutput> outputs{{arguments.output, "escapeways"}};
  if (report) outputs.push_back({arguments.report, "escapeways report"});
  if (arguments.marks) outputs.push_back({arguments.marksOutput, "escapeway marks"});
  // The guard is a named local so that it lasts past writeAll to the end of the function; a
  // temporary would be gone after this statement.
  const OutputGuard guard(outputs, {arguments.input, arguments.grid.friction, arguments.ends.from, arguments.ends.to});
  // Only the signals' flag while the grid and the ends are read: the
  // searches show no progress line.
  SweepWatch watch(streams.err, true);
  const FoundEscapeways found = findEscapewaysIn(arguments.input, ends, reading, watch);
  // Stays 0 unless --marks was given, and is printed only in that case.
  std::size_t marks = 0;
  const WrittenEscapeways written = writeAll(arguments, reading, found, ends.form, marks);
  std::ostream& out = messages.closing();
  if (report) out << "report written to " << arguments.report << "\n";
  if (arguments.marks) {
    out << marks << (marks == 1 ? " mark" : " marks") << " written to " << arguments.marksOutput << "\n";
  }
  // With no routes counted, the message counts places instead: 3 rows and 0 routes give "3 places
  // written to", and a single row gives "1 place".
  if (written.routes == 0) {
    out << written.rows << (written.rows == 1 ? " place" : " places") << " written to " << arguments.output << "\n";
  } else {
    out << written.routes << (written.routes == 1 ? " route" : " routes") << " written to " << arguments.output << "\n";
  }
  return kExitSuccess;
}

}  // namespace

// Only declares the options; the work waits in the returned closure, which must be called after
// parsing has filled the arguments.
CommandRun defineEscapewaysCommand(CLI::App& command) {
  // CLI11 keeps references to these members and writes to them after this function has returned.
  // The closure's copy of the pointer keeps them alive through parsing and the run.
  auto arguments = std::make_shared<EscapewaysArguments>();
  command.add_option("INPUT", arguments->input, "Points file or raster")->required();
  command.add_option("--from", arguments->ends.from, "The places, each given two escapeways")
      ->required()
      ->option_text("X,Y|FILE")
      ->check(kEndpointText);
  command.add_option("--to", arguments->ends.to, "The refuges; each place's two routes end at two different ones")
      ->required()
      ->option_text("X,Y|FILE")
      ->check(kEndpointText);
  addCoordsOption(command, arguments->coords);
  allowTimeUnits(command
                     .add_option("--limit", arguments->limit,
                                 "Mark a place 'over' when a route of its pair costs more than C; with --speeds, "
                                 "seconds or a time: 90s, 30min, 1.5h")
                     ->option_text("C")
                     ->check(kCostText),
                 arguments->prices);
  allowTimeUnits(command
                     .add_option("--marks", arguments->marks,
                                 "Mark each route's cells where its cost from the place first reaches C, 2C, ... "
                                 "(self-rescuer caches); with --speeds, seconds or a time: 30min")
                     ->option_text("C")
                     ->check(kCostText),
                 arguments->prices);
  // No check is attached here: requireMarksPair tests the ending at run time, along with whether
  // --marks came too.
  command
      .add_option("--marks-output", arguments->marksOutput,
                  "Write the marks of --marks: place, rank, k, cost, x, y (.csv)")
      ->option_text("FILE.csv");
  command
      .add_option("-o,--output", arguments->output,
                  "Write the table (.csv), or each route as a line in map coordinates (.gpkg, .geojson; needs GDAL)")
      ->required()
      ->option_text("FILE.csv|FILE.gpkg|FILE.geojson")
      ->check(kEscapewaysName);
  command
      .add_option("--report", arguments->report,
                  "Also write a self-contained HTML page of the inputs, a summary, the picture and every place's "
                  "row, worst first (with a .csv table)")
      ->option_text("REPORT.html")
      ->check(kReportName);
  addPricesOption(command, arguments->prices);
  addGridOptions(command, arguments->grid);
  command.add_flag("-q,--quiet", arguments->quiet, "No notes or closing message; errors are still shown");
  return [arguments](const CommandStreams& streams) {
    // Must come before writePairs, which creates the output guard: a signal during the run then
    // ends the process through the exit registry, which removes the temporaries and locks
    // registered with it.
    installExitOnInterrupt();
    const CommandMessages messages(streams, arguments->quiet);
    return reportingFailures(streams.out, streams.err, [&] { return writePairs(*arguments, streams, messages); });
  };
}

}  // namespace quorvane
