// The room an answer's files take on the disk, known before any work, so
// that an answer the file system cannot hold is refused at once instead of
// failing part way with a full disk.
#pragma once

#include <cstdint>
#include <string>

#include "results/answer_blocks.hpp"

namespace quorvane {

// The fewest bytes the answer and the files written beside it while it runs
// take: a .npy matrix and its axes exactly, a whole CSV with every row at its
// shortest (a one-digit cost and distance), and with `journal` one record
// per block in the run's state. Where the rows' number is not known before
// the run (--max-cost, --nearest in text) or their length after compression
// (.csv.zst), the rows count for nothing: the check refuses only an answer
// that cannot fit.
std::uint64_t answerBytesAtLeast(const AnswerText& answer, bool journal);

// Throws InputError "results file "r.csv" needs at least 144 MB, more than
// the 64.0 MB free on its file system" when `need` bytes are beyond the free
// space of the file system `outputPath` goes on; nothing when that cannot
// be read. An InputError: it comes before any work, with nothing to keep.
void requireDiskRoom(const std::string& outputPath, std::uint64_t need);

}  // namespace quorvane
