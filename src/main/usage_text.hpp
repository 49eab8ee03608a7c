// The short usage shown after a command-line mistake, built from the
// command's own option declarations: every argument and option its --help
// lists (the hidden ones aside), in the same order, so the two cannot drift
// apart.
#pragma once

#include <cstddef>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace quorvane {

// How one option reads in the usage: "[-o FILE]", "POINTS", "[SHARD...]",
// "[--from X,Y|FILE]...". Its value is the help's, shortened to one word:
// "FILE (default results.csv; ...)" is FILE, "TEXT:{cells,map}" is
// cells|map, "UINT:UINT in [1 - 4096]" is UINT.
std::string usageWord(const CLI::Option& option);

// "Usage: quorvane route POINTS [FROM] [TO] [-h] [--from X,Y|FILE] ...",
// wrapped to `width` columns, then where to read more. `command` is the app
// the mistake was made in, `path` how it is typed ("quorvane route"). A
// command with subcommands gets a line naming them.
std::string usageText(const CLI::App& command, const std::string& path, std::size_t width = 100);

}  // namespace quorvane
