// Writing, reading and checking shard manifests.
#include "run/shard_manifest.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "results/answer_format.hpp"
#include "results/atomic_file.hpp"
#include "results/content_hash.hpp"
#include "results/merge.hpp"
#include "results/output_lock.hpp"
#include "results/output_target.hpp"
#include "run/prices_text.hpp"
#include "run/shard.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Upper bound on what readManifest takes in, since it reads once into a buffer of this size. A
// longer manifest is cut off here, loses its closing check line and is refused as damaged, so an
// identity that can grow past this needs a larger limit.
constexpr std::uint64_t kMaxManifestBytes = 4096;

// A manifest after parsing. shard holds the numbers of identity.shard, so "2/3" is kept both as
// text for messages and as index 2, count 3 for ordering.
struct Manifest {
  RunIdentity identity;
  Shard shard;
  ShardContent content;
};

// Lowercase, with no prefix or leading zeros: 255 gives "ff". A 64-bit value needs at most 16
// digits, so to_chars cannot run out of room, and the string is built from the end pointer because
// to_chars writes no terminator.
std::string hex(std::uint64_t value) {
  char text[17];
  return std::string(text, std::to_chars(text, text + sizeof text, value, 16).ptr);
}

// The file's length and checksum, read back from the disk.
ShardContent contentOf(const std::string& path) {
  FileHandle file;
  if (const int error = openForReadingNoFollow(path, file); error != 0) {
    throw OutputError("cannot read back " + quotedName(path) + ": " + errorText(error));
  }
  ContentHash hash;
  ShardContent content;
  std::string chunk(std::size_t{1} << 20, '\0');
  for (;;) {
    std::size_t got = 0;
    // content.length is both the running total and the next read offset, so a read that returns
    // less than a full chunk just continues from where it stopped. Only a read of zero bytes ends
    // the loop.
    if (const int error = readAt(file, content.length, chunk.data(), chunk.size(), got); error != 0) {
      throw OutputError("cannot read back " + quotedName(path) + ": " + errorText(error));
    }
    if (got == 0) break;
    hash.add(std::string_view(chunk.data(), got));
    content.length += got;
  }
  content.hash = hash.value();
  return content;
}

// The layout is the identity's lines, then length (decimal), content (hex) and check (hex). The
// check value hashes every byte before its own line, so a new field must go ahead of it, and
// parseManifest must consume it too, because it refuses leftovers.
std::string manifestText(const RunIdentity& identity, const ShardContent& content) {
  const std::string text =
      identity.text() + "length " + std::to_string(content.length) + "\ncontent " + hex(content.hash) + "\n";
  return text + "check " + hex(ContentHash::of(text)) + "\n";
}

// Reads "<key> <number>\n" off the front of `text`.
bool takeNumber(std::string_view& text, std::string_view key, std::uint64_t& value, int base) {
  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos || text.substr(0, key.size() + 1) != std::string(key) + " ") return false;
  // For "length 120\n" the newline is at 10 and the key is 6 long, so 10 - 6 - 1 = 3 digits are
  // taken from position 7. The prefix test above has ruled out an earlier newline, so the
  // subtraction cannot wrap.
  const std::string_view digits = text.substr(key.size() + 1, newline - key.size() - 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The line is consumed even when its number turns out bad, while a wrong key leaves the text
  // untouched. Callers stop at the first false. Requiring end to reach the last digit refuses
  // "12x", and a value too large for 64 bits fails through error.
  text.remove_prefix(newline + 1);
  return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
}

std::optional<Manifest> parseManifest(std::string_view text) {
  // Works from the back: the last "check " splits off the checksum, which is verified before any
  // other field is interpreted. Nothing may follow that line, so appended bytes also make the
  // manifest invalid.
  const std::size_t check = text.rfind("check ");
  if (check == std::string_view::npos) return std::nullopt;
  std::string_view tail = text.substr(check);
  std::uint64_t checksum = 0;
  if (!takeNumber(tail, "check", checksum, 16) || !tail.empty() || ContentHash::of(text.substr(0, check)) != checksum) {
    return std::nullopt;
  }
  // Searching backwards from the check line finds the length line even if the identity above it
  // contains the same word. Everything before it goes to RunIdentity::parse, and the rest must be
  // exactly the length and content lines.
  const std::size_t length = text.rfind("length ", check);
  if (length == std::string_view::npos) return std::nullopt;
  Manifest manifest;
  const std::optional<RunIdentity> identity = RunIdentity::parse(text.substr(0, length));
  std::string_view rest = text.substr(length, check - length);
  if (!identity || !takeNumber(rest, "length", manifest.content.length, 10) ||
      !takeNumber(rest, "content", manifest.content.hash, 16) || !rest.empty()) {
    return std::nullopt;
  }
  const std::optional<Shard> shard = parseShard(identity->shard);
  if (!shard) return std::nullopt;
  manifest.identity = *identity;
  manifest.shard = *shard;
  return manifest;
}

Manifest readManifest(const std::string& shardPath) {
  const std::string path = manifestPathFor(shardPath);
  FileHandle file;
  const int error = openForReadingNoFollow(path, file);
  // No manifest can mean a mistyped shard path or an unfinished shard, so the shard's own path is
  // probed to choose the message. symlink_status does not follow links, so a dangling link counts
  // as present.
  if (error == ENOENT) {
    std::error_code missing;
    static_cast<void>(std::filesystem::symlink_status(shardPath, missing));
    if (missing) throw InputError("cannot open shard " + quotedName(shardPath) + ": " + errorText(missing.value()));
    throw InputError(quotedName(shardPath) + " has no manifest " + quotedName(path) +
                     ": it is not the complete output of a --shard run");
  }
  std::string text(kMaxManifestBytes, '\0');
  std::size_t got = 0;
  // When opening failed, the read is skipped and the open's error is reported. A failed read is
  // reported as EIO.
  if (error != 0 || readAt(file, 0, text.data(), text.size(), got) != 0) {
    throw InputError("cannot read the manifest " + quotedName(path) + ": " + errorText(error != 0 ? error : EIO));
  }
  text.resize(got);
  const std::optional<Manifest> manifest = parseManifest(text);
  if (!manifest) throw InputError("the manifest " + quotedName(path) + " of " + quotedName(shardPath) + " is damaged");
  return *manifest;
}

// Refuses a shard that does not belong with the first one.
void requireSameRun(const Manifest& first, const std::string& firstPath, const Manifest& other,
                    const std::string& otherPath) {
  const auto mismatch = [&](const std::string& what) {
    return InputError(quotedName(otherPath) + " and " + quotedName(firstPath) + " are not shards of one run: " + what);
  };
  const RunIdentity& a = first.identity;
  const RunIdentity& b = other.identity;
  // The first difference found decides the message. Between them these tests cover every identity
  // field except the shard's own K, so a field added to RunIdentity needs a test here as well.
  if (a.pointsHash != b.pointsHash || a.openPoints != b.openPoints)
    throw mismatch("they come from different points files");
  if (a.engine != b.engine) throw mismatch("engine " + b.engine + " against engine " + a.engine);
  if (a.precisionDigits != b.precisionDigits) {
    throw mismatch("precision " + std::to_string(b.precisionDigits) + " against precision " +
                   std::to_string(a.precisionDigits));
  }
  if (a.prices != b.prices)
    throw mismatch("prices " + pricesText(b.prices) + " against prices " + pricesText(a.prices));
  // The question and the answer's form: a sparse shard and a dense one, or
  // shards of different lists, do not make one answer.
  if (a.answer != b.answer) throw mismatch("answer " + b.answer + " against answer " + a.answer);
  if (first.shard.count != other.shard.count) {
    throw mismatch("a split into " + std::to_string(other.shard.count) + " against a split into " +
                   std::to_string(first.shard.count));
  }
}

// The form of the answer a shard holds, as its manifest names it (the first
// word of its answer line), or nullopt for a form merge knows nothing of.
std::optional<AnswerFormat> formOf(const Manifest& manifest) {
  // An answer of one word, such as "csv", has no space: find returns npos and substr then keeps
  // the whole text.
  const std::string_view answer = manifest.identity.answer;
  return answerFormatNamed(answer.substr(0, answer.find(' ')));
}

std::string formText(std::optional<AnswerFormat> form) {
  if (!form) return "an answer of another form";
  switch (*form) {
    case AnswerFormat::kCsv:
      return "CSV text (.csv)";
    case AnswerFormat::kCsvZst:
      return "compressed CSV (.csv.zst)";
    case AnswerFormat::kNpy:
      return "a matrix (.npy)";
  }
  return "";
}

// Refuses a shard whose form is not the one the output's name asks for: the
// merged file must be what a single run of that name writes.
void requireForm(const Manifest& manifest, const std::string& shardPath, AnswerFormat outputForm,
                 const std::string& output) {
  const std::optional<AnswerFormat> form = formOf(manifest);
  // An unknown form is nullopt, which never equals a real form, so such a shard is refused for
  // every output name.
  if (form == outputForm) return;
  throw InputError(quotedName(shardPath) + " holds " + formText(form) + ", but " + quotedName(output) +
                   " is named for " + formText(outputForm) + "; merge shards into an output of their own form");
}

}  // namespace

// The suffix is added to the full name, so "a.csv" and "a.csv.zst" get separate manifests.
std::string manifestPathFor(const std::string& resultsPath) { return resultsPath + ".manifest"; }

// The text holds no path, only the identity and the bytes' length and checksum, so it stays true
// after contentPath is renamed. The content must be complete before this call.
std::string shardManifestText(const RunIdentity& identity, const std::string& contentPath) {
  return manifestText(identity, contentOf(contentPath));
}

void mergeShards(const std::vector<std::string>& shards, const std::string& output) {
  // Constructed before any manifest is read and held until return, so it spans both the checks and
  // the merge.
  const OutputGuard guard({{output, "merged results file"}}, shards);
  // By its name, as a run's output: a name of no known form is CSV text.
  const AnswerFormat form = answerFormatOfName(output).value_or(AnswerFormat::kCsv);
  std::vector<std::pair<Manifest, std::string>> found;
  for (const std::string& shard : shards) {
    found.emplace_back(readManifest(shard), shard);
    requireForm(found.back().first, shard, form, output);
    // The first shard given is the reference and is also compared with itself, harmlessly. Equal
    // counts for all shards are what let the later checks use one N.
    requireSameRun(found.front().first, found.front().second, found.back().first, shard);
  }
  // Sorting by K makes the command line's order irrelevant. Being stable, it leaves two copies of
  // one shard in the order given, which is how the message names them.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first.shard.index < b.first.shard.index; });
  std::vector<std::string> ordered;
  std::vector<ShardContent> expected;
  for (const auto& [manifest, path] : found) {
    // k is the index due next. Indices 1, 1, 3 stop at the second entry, as 1 < 2 means a repeat
    // of ordered.back(); indices 1, 3 stop there too, as 3 > 2 means shard 2 is absent.
    const std::size_t k = ordered.size() + 1;
    if (manifest.shard.index < k) {
      throw InputError("shard " + manifest.identity.shard + " is given twice: " + quotedName(ordered.back()) + " and " +
                       quotedName(path));
    }
    if (manifest.shard.index > k) {
      throw InputError("shard " + std::to_string(k) + "/" + std::to_string(manifest.shard.count) +
                       " is missing; merge needs every shard of the run");
    }
    ordered.push_back(path);
    expected.push_back(manifest.content);
  }
  const std::size_t count = found.front().first.shard.count;
  // The loop sees gaps only in front of a shard that was given. With shards 1 and 2 of 3 it ends
  // normally, and this test reports 3/3.
  if (ordered.size() < count) {
    throw InputError("shard " + std::to_string(ordered.size() + 1) + "/" + std::to_string(count) +
                     " is missing; merge needs every shard of the run");
  }
  // ordered and expected run in parallel, entry i of one describing entry i of the other. The
  // checks above used manifests alone, so the recorded lengths and checksums are passed on with
  // the paths.
  mergeResultsFiles(ordered, output, expected, form);
}

}  // namespace quorvane
