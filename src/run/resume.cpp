// The run state file: writing it as blocks finish, reading it back, and
// checking a partial results file against it.
#include "run/resume.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

#include "results/atomic_file.hpp"
#include "results/content_hash.hpp"
#include "results/results_file.hpp"
#include "results/row_text.hpp"
#include "results/unreached_sources.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Far beyond any real state (a line per source block), small enough to read whole.
constexpr std::uint64_t kMaxStateBytes = std::uint64_t{1} << 30;
// The fewest identity lines a state begins with; parseState allows for one more.
constexpr std::size_t kIdentityLines = RunIdentity::kLines;

// Sixteen digits hold the largest 64-bit value, so the buffer cannot run short and the
// conversion's error needs no check. There is no padding: 255 gives "ff".
std::string hex(std::uint64_t value) {
  char text[17];
  const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
  return std::string(text, end);
}

// Hashes the identity lines with their newlines, so parseState must put those back before it
// compares.
std::string checkLineFor(const std::string& identityText) {
  return "check " + hex(ContentHash::of(identityText)) + "\n";
}

// Length in decimal, hash in hexadecimal: block 0 with 300 bytes and hash 255 becomes "block 0 300
// ff". parseBlockLine must change along with this format.
std::string blockLine(std::size_t index, const BlockRecord& block) {
  return "block " + std::to_string(index) + " " + std::to_string(block.length) + " " + hex(block.hash) + "\n";
}

// Succeeds only when the whole text is one number that fits the type: "12x", "12 " and an empty
// text all fail.
template <typename Number>
bool parseNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "block INDEX LENGTH HASH" for the block numbered `index`.
std::optional<BlockRecord> parseBlockLine(std::string_view line, std::size_t index) {
  // Matching the expected index makes a skipped or repeated block line fail. The closing space
  // keeps index 1 from matching "block 12 ...".
  const std::string prefix = "block " + std::to_string(index) + " ";
  if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
  line.remove_prefix(prefix.size());
  const std::size_t space = line.find(' ');
  BlockRecord block;
  // The hash must run to the end of the line, so a further field makes the line invalid.
  if (space == std::string_view::npos || !parseNumber(line.substr(0, space), block.length) ||
      !parseNumber(line.substr(space + 1), block.hash, 16)) {
    return std::nullopt;
  }
  return block;
}

// The state's text, or nullopt when it cannot be read whole.
std::optional<std::string> readStateText(const std::string& path, bool& missing) {
  FileHandle file;
  const int error = openForReadingNoFollow(path, file);
  // Lets loadRunState tell a state that does not exist from one that cannot be read.
  missing = error == ENOENT;
  std::uint64_t size = 0;
  if (error != 0 || fileSize(file, size) != 0 || size > kMaxStateBytes) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  // A file that shrank after its size was taken gives a short read and is refused, not parsed in
  // part.
  if (readAt(file, 0, text.data(), text.size(), got) != 0 || got != text.size()) return std::nullopt;
  return text;
}

SavedState damagedState() { return SavedState{SavedState::Status::kDamaged, {}, {}}; }

// Expects the identity lines, their check line, then block lines numbered from 0. A malformed
// whole line makes the entire state damaged, while a torn last line is merely dropped.
SavedState parseState(std::string_view text) {
  std::vector<std::string_view> lines;
  // Only whole lines count: a last line without its newline was torn by a crash.
  for (std::size_t newline = text.find('\n'); newline != std::string_view::npos; newline = text.find('\n')) {
    lines.push_back(text.substr(0, newline));
    text.remove_prefix(newline + 1);
  }
  // One line beyond the identity must exist before it is looked at below: it is either the prices
  // line or the check line.
  if (lines.size() <= kIdentityLines) return damagedState();
  // A run with chosen step prices has one more identity line.
  const std::size_t identityLines = kIdentityLines + (RunIdentity::isPricesLine(lines[kIdentityLines]) ? 1 : 0);
  // A prices line moves the check line one further down, so the count is tested again before that
  // line is read.
  if (lines.size() <= identityLines) return damagedState();
  std::string identityText;
  for (std::size_t i = 0; i < identityLines; ++i) identityText.append(lines[i]).push_back('\n');
  const std::optional<RunIdentity> identity = RunIdentity::parse(identityText);
  if (!identity || std::string(lines[identityLines]) + "\n" != checkLineFor(identityText)) return damagedState();
  SavedState state{SavedState::Status::kFound, *identity, {}};
  for (std::size_t i = identityLines + 1; i < lines.size(); ++i) {
    // The number of blocks parsed so far is the index the next line must carry.
    const std::optional<BlockRecord> block = parseBlockLine(lines[i], state.blocks.size());
    if (!block) return damagedState();
    state.blocks.push_back(*block);
  }
  return state;
}

}  // namespace

std::string resumeStatePathFor(const std::string& outputPath) { return outputPath + ".resume"; }

SavedState loadRunState(const std::string& outputPath) {
  bool missing = false;
  const std::optional<std::string> text = readStateText(resumeStatePathFor(outputPath), missing);
  if (!text) return missing ? SavedState{} : damagedState();
  return parseState(*text);
}

// Writes the state anew with the kept blocks only, so records beyond them are gone, then reopens
// it for append to extend.
RunJournal::RunJournal(const std::string& outputPath, const RunIdentity& identity, const std::vector<BlockRecord>& kept)
    : path_(resumeStatePathFor(outputPath)) {
  const std::string identityText = identity.text();
  seed_ = ContentHash::of(identityText);
  std::string text = identityText + checkLineFor(identityText);
  for (const BlockRecord& block : kept) text += blockLine(nextBlock_++, block);
  if (kept.empty()) {
    // A state that vouches for no block yet need not survive a power loss
    // until its first sync: it is the one sync a short run would wait for.
    requireReplaceable(path_, "run state");
    AtomicFile state(path_, "run state");
    state.write(text);
    state.commitUnsynced();
  } else {
    writeFileAtomically(path_, text, "run state");
    entrySynced_ = true;
  }
  if (const int error = openForWriting(path_, CreateMode::kExisting, file_); error != 0) {
    throw OutputError("cannot write run state " + quotedName(path_) + ": " + errorText(error));
  }
  // A newly opened file is written from its start; without this the first append would overwrite
  // the identity lines.
  if (const int error = seekToEnd(file_); error != 0) {
    throw OutputError("cannot write run state " + quotedName(path_) + ": " + errorText(error));
  }
}

// Seeding with the identity's hash ties a block to its run: the same rows under another identity
// give another hash. Nothing is written until append.
BlockRecord RunJournal::recordFor(std::string_view block) const {
  return BlockRecord{block.size(), ContentHash::of(block, seed_)};
}

void RunJournal::append(const BlockRecord& block) { append(std::span<const BlockRecord>(&block, 1)); }

// Joins the lines into a single write and moves nextBlock_ on only once that succeeds. With
// nextBlock_ at 3, two blocks are written as 3 and 4, and the next is 5. Reaching the disk is left
// to sync.
void RunJournal::append(std::span<const BlockRecord> blocks) {
  lines_.clear();
  std::size_t index = nextBlock_;
  for (const BlockRecord& block : blocks) lines_ += blockLine(index++, block);
  if (const int error = writeAll(file_, lines_.data(), lines_.size()); error != 0) {
    throw OutputError("cannot write run state " + quotedName(path_) + ": " + errorText(error));
  }
  nextBlock_ = index;
}

void RunJournal::sync() {
  if (const int error = syncFile(file_); error != 0) {
    throw OutputError("cannot write run state " + quotedName(path_) + ": " + errorText(error));
  }
  // The directory entry of a newly placed file needs a sync of its own, but just once, since later
  // appends do not change it.
  if (!entrySynced_) {
    syncDirectoryOf(path_);
    entrySynced_ = true;
  }
}

void RunJournal::forget() {
  // Closed first, as some systems refuse to remove an open file.
  file_.close();
  // Not synced: a state that comes back after a power loss finds no partial
  // file to vouch for, and the next run starts afresh as it would without it.
  removeFile(path_);
}

// Finds how many leading blocks of the partial file still match the state, stopping at the first
// that does not. No file or a different header gives nullopt; any other failure to open throws.
std::optional<PartialExtent> verifyPartial(const std::string& outputPath, const SavedState& saved,
                                           const AnswerText& answer, std::size_t maxBlocks) {
  const std::string path = partialPathFor(outputPath);
  FileHandle file;
  if (const int error = openForReadingNoFollow(path, file); error != 0) {
    if (error == ENOENT) return std::nullopt;
    throw InputError("cannot read the partial results " + quotedName(path) + ": " + errorText(error));
  }
  const std::string& header = answer.header();
  std::string bytes(header.size(), '\0');
  std::size_t got = 0;
  if (readAt(file, 0, bytes.data(), bytes.size(), got) != 0 || bytes != header) return std::nullopt;
  // Must equal the seed RunJournal used, or no block would match.
  const std::uint64_t seed = ContentHash::of(saved.identity.text());
  const std::uint64_t longestBlock = answer.longestBlockBytes();
  PartialExtent extent{0, header.size(), 0};
  for (const BlockRecord& block : saved.blocks) {
    // The length comes from the state file, so it is bounded before the buffer is sized by it.
    if (extent.blocks == maxBlocks || block.length > longestBlock) break;
    bytes.resize(static_cast<std::size_t>(block.length));
    if (readAt(file, extent.bytes, bytes.data(), bytes.size(), got) != 0 || got != bytes.size()) break;
    if (ContentHash::of(bytes, seed) != block.hash) break;
    // Only blocks numbered below the count of sources belong to one; later blocks are not tested
    // for unreached targets.
    const bool ofASource = extent.blocks < answer.plan().sources.size();
    if (ofASource && blockReachesNoTarget(answer, extent.blocks, bytes)) ++extent.unreached;
    ++extent.blocks;
    // The end of this block is where the next is read. After a 20-byte header, blocks of 100 and
    // 50 bytes move it to 120, then 170; if the second fails its hash, the extent stays at one
    // block and 120 bytes.
    extent.bytes += block.length;
  }
  return extent;
}

}  // namespace quorvane
