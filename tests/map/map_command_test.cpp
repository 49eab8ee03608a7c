// `quorvane map` from the command line: what it writes, its usage errors
// (status 2) and its input and output errors (status 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "main/cli.hpp"
#include "map/map_request.hpp"
#include "map_fixture.hpp"
#include "picture_reader.hpp"
#include "support/file_size_limit.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using testing::runQuorvane;
using Outcome = testing::CliOutcome;

// Runs the whole command on a points file in a temporary directory. GoogleTest builds a new
// fixture for each test, so a test starts with mine.csv as the directory's only entry, and the
// tests that count entries rely on that.
class MapCommand : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(points, testing::kFixture); }

  TempDir dir;
  // Initialised from dir, so it must stay declared after it: members are initialised in the order
  // they are declared.
  std::string points = dir.file("mine.csv");
};

TEST_F(MapCommand, WritesAPngOrAnSvgByTheNamesEnding) {
  const std::string png = dir.file("mine.png");
  // An ending in capitals must choose the format just as a lower-case one does.
  const std::string svg = dir.file("MINE.SVG");
  EXPECT_EQ(runQuorvane({"map", points, "-o", png, "--from", "0,0", "--to", "5,3"}).status, 0);
  EXPECT_EQ(runQuorvane({"map", points, "--output", svg}).status, 0);
  // These eight bytes are the signature that opens every PNG file.
  EXPECT_TRUE(readFile(png).starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_TRUE(readFile(svg).starts_with("<?xml"));
  // A finished write leaves no file of this name beside the picture.
  EXPECT_FALSE(std::filesystem::exists(png + ".partial"));
}

TEST_F(MapCommand, SourcesMayBeNegativeListedPoints) {
  const std::string png = dir.file("out.png");
  // The value begins with a dash, yet it must be read as the point after --from and not as an
  // unknown option.
  const Outcome run = runQuorvane({"map", points, "-o", png, "--from", "-1,0", "--to", "4,2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(png));
}

TEST_F(MapCommand, UsageErrorsExitWithTwoAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::string png = dir.file("out.png");
  // The cases need nothing from the grid to be refused: they break the rules on which options go
  // together, how many there may be and how a value is written. A second --from is wrong only
  // without --escape-to, which takes several starts.
  const Case cases[] = {
      {{"map", points, "-o", png, "--to", "5,3"}, "--to requires --from"},
      {{"map", points, "-o", dir.file("out.jpg")}, "out.jpg"},
      {{"map", points, "-o", dir.file("png")}, "png"},
      {{"map", points}, "--output"},
      {{"map", points, "-o", png, "--from", "0;0"}, "0;0"},
      {{"map", "-o", png}, "POINTS"},
      {{"map", points, "-o", png, "--escape-to", "5,3", "--to", "0,0"}, "--escape-to excludes --to"},
      {{"map", points, "-o", png, "--from", "0,0", "--from", "4,0"}, "--from takes one source"},
      {{"map", points, "-o", png, "--escape-to", "0;0"}, "0;0"},
      {{"map", points, "-o", png, "--size", "0x5"}, "--size: expected WxH, two whole numbers from 1 to 16384, got 0x5"},
      {{"map", points, "-o", png, "--size", "800"}, "got 800"},
      {{"map", points, "-o", png, "--size", "800x"}, "got 800x"},
      {{"map", points, "-o", png, "--size", "800x600.5"}, "got 800x600.5"},
      {{"map", points, "-o", png, "--size", "20000x900"}, "got 20000x900"},
      {{"map", points, "-o", png, "--from", "0,0", "--highlight-above", "dear"}, "expected a number, got dear"},
      {{"map", points, "-o", png, "--from", "0,0", "--highlight-above", "nan"}, "expected a number, got nan"},
      {{"map", points, "-o", png, "--highlight-above", "5"}, "--highlight-above needs costs to highlight"},
  };
  for (const Case& c : cases) {
    const Outcome run = runQuorvane(c.args);
    SCOPED_TRACE(c.says);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("quorvane: error: ")) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // A usage error also prints the usage, unlike the input errors in the next test, which keep to
    // one line.
    EXPECT_NE(run.err.find("quorvane map POINTS"), std::string::npos) << "usage shown";
  }
  // Counted once after the loop, so a picture or temporary file left by whichever case makes the
  // count exceed 1.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only the points file";
}

TEST_F(MapCommand, InputAndOutputErrorsExitWithOneInOneLine) {
  writeFile(dir.file("bad.csv"), "x,y,t\n1,2,3\nnot,a,row\n");
  // The point (2.5, 2.5) falls in cell (2,2), which the fixture blocks. It is the file's third
  // line with the header counted, hence rock.csv:3 in the message.
  writeFile(dir.file("rock.csv"), "X,Y\n0,0\n2.5,2.5\n");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::string png = dir.file("out.png");
  // These command lines are well formed; what fails is the file, the grid or the picture they lead
  // to. In the last one 900 is height enough for the 648 needed, but the width of 300 is below
  // 359, and one side too small is enough to refuse the size.
  const Case cases[] = {
      {{"map", dir.file("missing.csv"), "-o", png}, "missing.csv"},
      {{"map", dir.file("bad.csv"), "-o", png}, "not,a,row"},
      {{"map", points, "-o", png, "--from", "2,2"}, "(2,2) is a blocked cell of"},
      {{"map", points, "-o", png, "--from", "0,0", "--to", "7,7"}, "(7,7) is not a point of"},
      {{"map", points, "-o", dir.file("no/such/dir/out.png")}, "no/such/dir/out.png"},
      {{"map", points, "-o", png, "--escape-to", "2,2"}, "(2,2) is a blocked cell of"},
      {{"map", points, "-o", png, "--escape-to", "0,0", "--from", "-1,0"}, "(-1,0) lies outside the rectangle"},
      {{"map", points, "-o", png, "--escape-to", dir.file("rock.csv")},
       "rock.csv:3: the point (2.5, 2.5) falls on rock"},
      {{"map", points, "-o", png, "--from", "0,0", "--to", "5,3", "--labels"}, "--labels: no marked point has a name"},
      {{"map", points, "-o", png, "--size", "300x900"},
       "--size 300x900 is too small for this picture: it needs at least 359x648"},
  };
  for (const Case& c : cases) {
    const Outcome run = runQuorvane(c.args);
    SCOPED_TRACE(c.says);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("quorvane: error: ")) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // A single newline means the message is the whole of the error output, with no usage after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(png));
}

TEST_F(MapCommand, EscapeToDrawsTheStartsRoutesAsPngAndSvgAndNotesAStartThatReachesNoTarget) {
  const std::string targets = dir.file("refuges.csv");
  const std::string starts = dir.file("starts.csv");
  writeFile(targets, "X,Y\n0,0\n5,3\n");
  writeFile(starts, "x,y\n3,0\n0,3\n");  // (0,3) is walled in
  const std::string png = dir.file("escape.png");
  const std::string svg = dir.file("escape.svg");
  for (const std::string& picture : {png, svg}) {
    const Outcome run =
        runQuorvane({"map", points, "-o", picture, "--escape-to", targets, "--from", starts, "--from", "4,2"});
    // A start that reaches no target is worth a note, not an error: the status stays 0 and the
    // other routes are drawn.
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole error output is compared, so the order of the two notes counts too: first the
    // start with its file and line, then the total.
    EXPECT_EQ(run.err, "quorvane: note: no target can be reached from (0,3) (" + starts +
                           ":3); no route is drawn for it\nquorvane: note: 1 of 3 starts reaches no target\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(readFile(png).starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_TRUE(readFile(svg).starts_with("<?xml"));

  // The targets and starts given as text, as map points, or from files draw
  // the same picture; the grid's rules and prices draw another.
  const auto picture = [&](std::vector<std::string> options) {
    // Each call overwrites the same file and returns its bytes, so two results differ only through
    // the options passed. It is not the name escape.png either, so the match below also shows that
    // the output's name has no part in the picture.
    const std::string out = dir.file("other.png");
    std::vector<std::string> args{"map", points, "-o", out};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome run = runQuorvane(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return readFile(out);
  };
  // Adding --quiet here checks as well that it leaves the picture alone.
  const std::string asText = picture(
      {"--escape-to", "0,0", "--escape-to", "5,3", "--from", "3,0", "--from", "0,3", "--from", "4,2", "--quiet"});
  EXPECT_EQ(asText, readFile(png));
  // Map points count for the cell they fall in: 5.9,3.5 is cell (5,3) and 3.1,0.9 is cell (3,0).
  // The five points give the same five cells, in the same order, as the text above.
  EXPECT_EQ(picture({"--coords", "map", "--escape-to", "0.5,0.2", "--escape-to", "5.9,3.5", "--from", "3.1,0.9",
                     "--from", "0.5,3.5", "--from", "4.5,2.5"}),
            asText);
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"--no-corner-cutting"}, std::vector<std::string>{"--prices", "2,3,11"},
        std::vector<std::string>{"--from", "1,0"}}) {
    // Built anew on each pass, so that one change is tried at a time and does not carry over to
    // the next.
    std::vector<std::string> options{"--escape-to", "0,0",    "--escape-to", "5,3",    "--from",
                                     "3,0",         "--from", "0,3",         "--from", "4,2"};
    options.insert(options.end(), other.begin(), other.end());
    EXPECT_NE(picture(options), asText) << other.front();
  }
  EXPECT_NE(picture({"--from", "3,0"}), asText) << "the costs from a source are not the costs to targets";
}

TEST_F(MapCommand, SizeSetsThePicturesPixelsOrPoints) {
  const std::string png = dir.file("sized.png");
  const std::string svg = dir.file("sized.svg");
  // ASSERT, not EXPECT, because the checks below read these files and mean nothing if a run
  // failed.
  ASSERT_EQ(runQuorvane({"map", points, "-o", png, "--size", "901x777", "--from", "0,0"}).status, 0);
  ASSERT_EQ(runQuorvane({"map", points, "-o", svg, "--size", "901x777"}).status, 0);
  const testing::Picture picture(png);
  EXPECT_EQ(picture.width(), 901);
  EXPECT_EQ(picture.height(), 777);
  // The same two numbers are pixels in a PNG and points, "pt", in an SVG.
  EXPECT_NE(readFile(svg).find("width=\"901pt\" height=\"777pt\""), std::string::npos);
}

TEST_F(MapCommand, LabelsAreTheNamesOfTheListedPoints) {
  const std::string targets = dir.file("refuges.csv");
  const std::string starts = dir.file("starts.csv");
  // The second target has an empty name field. That is valid input, and it must give no label
  // rather than an empty one.
  writeFile(targets, "X,Y,name\n0.5,0.5,West refuge\n5.5,3.5,\n");
  writeFile(starts, "x,y,name\n3,0,Face 1\n");
  const std::string svg = dir.file("named.svg");
  const Outcome run = runQuorvane({"map", points, "-o", svg, "--escape-to", targets, "--from", starts, "--labels"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = readFile(svg);
  EXPECT_NE(text.find(">West refuge</text>"), std::string::npos);
  EXPECT_NE(text.find(">Face 1</text>"), std::string::npos);
  // The count covers the whole SVG, so 2 also requires that the title, the axes and the legend are
  // not written as text elements. If one of them ever is, this number has to change with it.
  const std::string::difference_type texts = [&] {
    std::string::difference_type n = 0;
    for (std::size_t at = text.find("<text "); at != std::string::npos; at = text.find("<text ", at + 1)) ++n;
    return n;
  }();
  EXPECT_EQ(texts, 2) << "the unnamed target has no label";
}

TEST_F(MapCommand, APictureDrawnIntoMemoryIsTheFilesPicture) {
  const std::string png = dir.file("file.png");
  ASSERT_EQ(runQuorvane({"map", points, "-o", png, "--from", "0,0", "--to", "5,3"}).status, 0);
  MapRequest request;
  request.pointsPath = points;
  request.from = "0,0";
  request.to = "5,3";
  const std::string bytes = drawMapPicture(request, MapFormat::kPng);
  // EXPECT_TRUE on the comparison prints no picture bytes when it fails, where EXPECT_EQ would
  // print both strings.
  EXPECT_TRUE(bytes == readFile(png));
  // The path is relative, so this looks in the working directory and not in dir: drawing into
  // memory must not leave a file there.
  EXPECT_FALSE(std::filesystem::exists("picture.png"));
  EXPECT_TRUE(drawMapPicture(request, MapFormat::kSvg).starts_with("<?xml"));
  request.from = "2,2";
  // Called directly, the function reports a blocked source by throwing; there is no exit status or
  // printed message as with the command.
  EXPECT_THROW(drawMapPicture(request, MapFormat::kPng), InputError);
}

TEST_F(MapCommand, AFailedWriteLeavesTheEarlierPictureAsItWas) {
  // A file-size limit below the picture's size makes the write fail.
  const std::string png = dir.file("kept.png");
  writeFile(png, "earlier picture");
  // Declared outside the block so that the outcome outlives the limit.
  Outcome run{};
  {
    // The limit lasts to the end of the block and so covers the command's run alone. The earlier
    // picture has to be written before it.
    const testing::ScopedFileSizeLimit limit(64);
    run = runQuorvane({"map", points, "-o", png});
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("kept.png"), std::string::npos) << run.err;
  // This is the system's own text for EFBIG, so the message must pass on the reason for the failed
  // write as well as the file's name.
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_EQ(readFile(png), "earlier picture");
  // The two entries are the points file and kept.png.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "a temporary file was left";
}

TEST_F(MapCommand, AFifoOrADirectoryIsNeverReplacedByAPicture) {
  std::filesystem::create_directory(dir.file("folder.png"));
  // Opening a FIFO for writing blocks until something reads from it, and nothing does here. A
  // command that simply opened its output would therefore hang the test instead of failing it.
  ASSERT_EQ(mkfifo(dir.file("fifo.svg").c_str(), 0600), 0);
  for (const std::string& target : {dir.file("fifo.svg"), dir.file("folder.png")}) {
    const Outcome run = runQuorvane({"map", points, "-o", target});
    EXPECT_EQ(run.status, 1) << target;
    EXPECT_NE(run.err.find(target), std::string::npos) << run.err;
  }
  // The status alone would not show a replacement, since renaming a finished file over the FIFO
  // would succeed. The types are therefore checked again after both runs.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.png")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.svg")));
}

// Under --cell-size S the costs are in map units, as every other command
// gives them: the cell sweep's costs times S. A points file on a lattice of
// 2 draws the colour scale, the legend's numbers, the highlighted cells and
// the route's cost of its twin in cell indices priced twice as dear, byte
// for byte (each in a folder of its own, under the one name the title
// shows).
TEST_F(MapCommand, CostsUnderACellSizeAreInMapUnits) {
  const std::string cells =
      "x,y,t\n0,0,0\n1,0,0\n2,0,45\n3,0,90\n0,1,90\n1,1,-90\n2,1,90\n3,1,180\n0,2,0\n1,2,0\n2,2,-45\n3,2,90\n";
  std::string onLattice = "x,y,t\n";
  std::istringstream rows(cells);
  std::string row;
  // Drops the header of the cell grid, as onLattice already starts with its own.
  std::getline(rows, row);
  while (std::getline(rows, row)) {
    const std::size_t first = row.find(',');
    const std::size_t second = row.find(',', first + 1);
    // Only x and y are doubled; the rest of the row, from its second comma on, is copied as text.
    // The row "3,1,180" becomes "6,2,180".
    onLattice += std::to_string(2 * std::stoi(row.substr(0, first))) + "," +
                 std::to_string(2 * std::stoi(row.substr(first + 1, second - first - 1))) + row.substr(second) + "\n";
  }
  for (const char* folder : {"placed", "dearer"}) std::filesystem::create_directory(dir.file(folder));
  writeFile(dir.file("dearer/grid.csv"), cells);
  writeFile(dir.file("placed/grid.csv"), onLattice);
  // Prices are given to the last digit because the pictures are compared byte for byte, and a
  // rounded price could shift a cost enough to show.
  const std::vector<std::string> doubled = {"--prices", "2,5.656854249492381,3199.9999999999996"};
  struct Case {
    std::string name;
    std::vector<std::string> cellEnds;     // on the grid in cell indices
    std::vector<std::string> latticeEnds;  // the same ends on the lattice
  };
  // Ends are doubled like the rows, (1,1) to (2,2), but the highlight threshold is the same on
  // both sides: it is compared with the costs as shown, which are meant to agree.
  const Case cases[] = {
      {"route",
       {"--from", "0,0", "--to", "3,2", "--highlight-above", "4"},
       {"--from", "0,0", "--to", "6,4", "--highlight-above", "4"}},
      {"escape",
       {"--escape-to", "3,2", "--from", "0,0", "--from", "1,1", "--highlight-above", "3"},
       {"--escape-to", "6,4", "--from", "0,0", "--from", "2,2", "--highlight-above", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A PNG: an SVG drawn in this process numbers its surfaces on from the last.
    const auto draw = [&](const std::string& folder, const std::vector<std::string>& ends,
                          const std::vector<std::string>& more) {
      // Both folders use the same two file names, so the title cannot make the pictures differ.
      const std::string output = dir.file(folder + "/map.png");
      std::vector<std::string> args = {"map", dir.file(folder + "/grid.csv"), "-o", output};
      args.insert(args.end(), ends.begin(), ends.end());
      args.insert(args.end(), more.begin(), more.end());
      const Outcome run = runQuorvane(args);
      EXPECT_EQ(run.status, 0) << run.err;
      return readFile(output);
    };
    const std::string placed = draw("placed", c.latticeEnds, {"--cell-size", "2"});
    EXPECT_TRUE(placed == draw("dearer", c.cellEnds, doubled));
    // Not the picture of the plain prices: the numbers are not the cells'.
    EXPECT_FALSE(placed == draw("dearer", c.cellEnds, {}));
  }
}

}  // namespace
}  // namespace quorvane
