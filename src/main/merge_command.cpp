// The merge command: quorvane merge OUTPUT SHARD...
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "main/interrupt.hpp"
#include "main/option_values.hpp"
#include "run/shard_manifest.hpp"

namespace quorvane {

// Defines the merge command's arguments and returns the closure that runs it. CLI11 fills the
// shared Arguments during parsing, and the closure, which keeps them alive, then passes the shard
// names and the output name to mergeShards.
CommandRun defineMergeCommand(CLI::App& command) {
  struct Arguments {
    std::string output;
    std::vector<std::string> shards;
    bool quiet = false;
  };
  auto arguments = std::make_shared<Arguments>();
  command.add_option("OUTPUT", arguments->output, "Merged results file")->required()->check(kFileName);
  command.add_option("SHARD", arguments->shards, "Shard results files of one --shard run, in any order")
      ->required()
      ->check(kFileName);
  command.add_flag("-q,--quiet", arguments->quiet, "No messages but errors (merge writes none on success)");
  return [arguments](const CommandStreams& streams) {
    installExitOnInterrupt();
    // Merging runs inside the wrapper, so kExitSuccess is returned only if mergeShards comes back
    // without throwing.
    return reportingFailures(streams.out, streams.err, [&] {
      mergeShards(arguments->shards, arguments->output);
      return kExitSuccess;
    });
  };
}

}  // namespace quorvane
