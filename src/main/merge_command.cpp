// The merge command: quorvane merge OUTPUT SHARD...
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "main/commands.hpp"
#include "main/error_report.hpp"
#include "results/merge.hpp"

namespace quorvane {

CommandRun defineMergeCommand(CLI::App& command) {
  struct Arguments {
    std::string output;
    std::vector<std::string> shards;
  };
  auto arguments = std::make_shared<Arguments>();
  command.add_option("OUTPUT", arguments->output, "Merged results file")->required();
  command.add_option("SHARD", arguments->shards, "Shard results files, first to last")->required();
  return [arguments](const CommandStreams& streams) {
    return reportingFailures(streams.out, streams.err, true, [&] {
      mergeResultsFiles(arguments->shards, arguments->output);
      return kExitSuccess;
    });
  };
}

}  // namespace quorvane
