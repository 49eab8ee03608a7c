// Shard merging: concatenation with the header kept once, checked.
#include "results/merge.hpp"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "results/atomic_file.hpp"
#include "results/content_hash.hpp"
#include "results/results_file.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

InputError notResults(const std::string& path) {
  return InputError(quotedName(path) + " is not a results file: it does not start with the results header");
}

// Copies the shard at `path` after its header into `merged`, checking it on
// the way: it must start with the results header, end with a complete row
// and, where `expected` is given, have the recorded length and checksum.
void copyShard(const std::string& path, AtomicFile& merged, const ShardContent* expected, std::string& chunk) {
  FileHandle in;
  if (openForReading(path, in) != 0) throw InputError("cannot open shard results file " + quotedName(path));
  ContentHash hash;
  std::uint64_t length = 0;
  char last = '\n';
  for (;;) {
    std::size_t got = 0;
    const int error = readSome(in, chunk.data(), chunk.size(), got);
    if (error == EINTR) continue;
    if (error != 0) throw InputError("cannot read shard results file " + quotedName(path) + ": " + errorText(error));
    if (got == 0) break;
    std::string_view bytes(chunk.data(), got);
    hash.add(bytes);
    if (length < kResultsHeader.size()) {
      // The header, which may arrive in pieces, is checked and kept once.
      const std::size_t part = std::min<std::size_t>(kResultsHeader.size() - length, got);
      if (bytes.substr(0, part) != kResultsHeader.substr(length, part)) throw notResults(path);
      bytes.remove_prefix(part);
    }
    merged.write(bytes);
    length += got;
    last = chunk[got - 1];
  }
  if (length < kResultsHeader.size()) throw notResults(path);
  if (last != '\n') throw InputError(quotedName(path) + " ends in an incomplete row");
  if (expected != nullptr && (expected->length != length || expected->hash != hash.value())) {
    throw InputError(quotedName(path) + " does not match its manifest: it was changed or damaged after its run");
  }
}

}  // namespace

void mergeResultsFiles(const std::vector<std::string>& shards, const std::string& output,
                       const std::vector<ShardContent>& expected) {
  requireReplaceable(output, "merged results file");
  AtomicFile merged(output, "merged results file");
  merged.write(kResultsHeader);
  std::string chunk(std::size_t{1} << 20, '\0');
  for (std::size_t i = 0; i < shards.size(); ++i) {
    copyShard(shards[i], merged, i < expected.size() ? &expected[i] : nullptr, chunk);
  }
  merged.commit();
}

}  // namespace quorvane
