// The subcommands' side of the command line: each command adds its
// arguments and options to the CLI11 app it is given and returns how to run
// with the values parsed into them. The table that lists them is in cli.cpp.
#pragma once

#include <functional>
#include <istream>
#include <ostream>

#include "main/exit_status.hpp"

namespace CLI {
class App;
}

namespace quorvane {

struct CommandStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

using CommandRun = std::function<ExitStatus(const CommandStreams&)>;

// The all-pairs run, on the program itself: quorvane POINTS [options].
CommandRun defineAllPairsCommand(CLI::App& app);
CommandRun defineRouteCommand(CLI::App& command);
CommandRun defineMapCommand(CLI::App& command);
CommandRun defineSurfaceCommand(CLI::App& command);
CommandRun defineMergeCommand(CLI::App& command);
CommandRun defineEscapewaysCommand(CLI::App& command);

}  // namespace quorvane
