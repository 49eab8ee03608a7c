// The usage after a mistake: how each kind of option reads in it, and the
// lines it wraps to.
#include "main/usage_text.hpp"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// The options share one app, so no two may have the same name; CLI11 throws on a clash. The cases
// fix the rules of usageWord: a required option loses its brackets, a short name wins over the
// long one, and text set with option_text ends at its first space, so "FILE (default results.csv;
// .npy a matrix)" reads FILE.
TEST(UsageText, EachOptionReadsAsOneShortWord) {
  CLI::App app("test", "quorvane");
  std::string text;
  std::vector<std::string> many;
  unsigned threads = 0;
  bool flag = false;
  const struct {
    CLI::Option* option;
    std::string reads;
  } cases[] = {
      {app.add_option("POINTS", text)->required(), "POINTS"},
      {app.add_option("FROM", text), "[FROM]"},
      {app.add_option("SHARD", many)->required(), "SHARD..."},
      {app.add_option("-o,--output", text)->option_text("FILE (default results.csv; .npy a matrix)"), "[-o FILE]"},
      {app.add_option("-j,--threads", threads)->check(CLI::Range(1u, 4096u)), "[-j UINT]"},
      {app.add_option("--engine", text)->check(CLI::IsMember({"fast", "reference"}))->capture_default_str(),
       "[--engine fast|reference]"},
      {app.add_option("--shard", text)->check(CLI::Validator([](std::string&) { return std::string(); }, "K/N")),
       "[--shard K/N]"},
      {app.add_option("--cost", text)->option_text("FILE.tif")->required(), "--cost FILE.tif"},
      {app.add_option("--from", many)->allow_extra_args(false)->option_text("X,Y|FILE"), "[--from X,Y|FILE]..."},
      {app.add_flag("-q,--quiet", flag), "[-q]"},
      {app.add_flag("--all", flag), "[--all]"},
  };
  for (const auto& c : cases) EXPECT_EQ(usageWord(*c.option), c.reads) << c.option->get_name();
}

TEST(UsageText, WrapsUnderTheCommandAndSaysWhereToReadMore) {
  // CLI11 adds -h,--help by itself, which is why [-h] turns up below without being declared here.
  CLI::App app("test", "quorvane");
  std::string text;
  app.add_option("POINTS", text)->required();
  for (const char* name : {"--alpha", "--bravo", "--charlie", "--delta", "--echo", "--foxtrot"}) {
    app.add_option(name, text)->option_text("VALUE");
  }
  // A width of 50 leaves 28 columns after "Usage: quorvane route " (22 characters). "POINTS [-h]
  // [--alpha VALUE]" takes 27 of them, so --bravo has to move to the next line.
  const std::string usage = usageText(app, "quorvane route", 50);
  std::istringstream lines(usage);
  std::vector<std::string> read;
  for (std::string line; std::getline(lines, line);) read.push_back(line);
  // Two wrapped lines and the closing hint are the fewest that let the indent check below run at
  // all.
  ASSERT_GE(read.size(), 3u) << usage;
  EXPECT_EQ(read.front().substr(0, 30), "Usage: quorvane route POINTS [");
  for (std::size_t k = 0; k + 1 < read.size(); ++k) {
    EXPECT_LE(read[k].size(), 50u) << read[k];
    if (k > 0) {
      EXPECT_EQ(read[k].substr(0, 23), std::string(22, ' ') + "[") << read[k];
    }
  }
  EXPECT_EQ(read.back(), "Run 'quorvane route --help' for details.");
  // Every option once, in the order declared.
  std::string joined;
  // The first line is cut after its 22 characters of prefix, later ones after 21 of their 22
  // spaces. The space kept stands for the one lost at the break, so the joined text has single
  // spaces throughout.
  for (std::size_t k = 0; k + 1 < read.size(); ++k) joined += read[k].substr(k == 0 ? 22 : 21);
  EXPECT_EQ(joined,
            "POINTS [-h] [--alpha VALUE] [--bravo VALUE] [--charlie VALUE] [--delta VALUE] [--echo VALUE] "
            "[--foxtrot VALUE]");
}

TEST(UsageText, AProgramWithCommandsNamesThem) {
  CLI::App app("test", "quorvane");
  app.add_subcommand("route", "");
  app.add_subcommand("merge", "");
  const std::string usage = usageText(app, "quorvane");
  // Seven spaces put the line under the text after "Usage: ", and the leading newline means it
  // cannot be the first line.
  EXPECT_NE(usage.find("\n       quorvane route|merge ...\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("'quorvane COMMAND --help'"), std::string::npos) << usage;
}

}  // namespace
}  // namespace quorvane
