// The limits a text input (a points file, a list of points, a friction CSV)
// is held to while it streams in, so that a device, a FIFO or a stray binary
// named as one is refused after a bounded read, never read without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// What a text input may hold, and how messages name it.
struct TextLimits {
  // "points file", "points list": the kind of file, for messages.
  std::string kind;
  // The most rows: lines after the header that hold anything but blanks.
  std::uint64_t maxRows = 0;
  // What a message says after "more than N rows, ": why there are no more.
  std::string rowsReason;
  // The most bytes, and what a message says after "larger than N bytes, ".
  std::uint64_t maxBytes = 0;
  std::string bytesReason;
};

// The longest line any text input may have.
inline constexpr std::size_t kMaxTextLineBytes = std::size_t{1} << 16;

// Follows a text input chunk by chunk, in order, and throws InputError with
// one line naming the file (and the line, but for the size) as soon as it
// passes a limit: a line longer than kMaxTextLineBytes, a NUL byte (which
// no text file holds), more rows or more bytes than `limits` allow.
class TextBound {
 public:
  TextBound(const std::string& path, const TextLimits& limits) : path_(path), limits_(limits) {}
  void scan(std::string_view bytes);
  // At the end of the input: counts a last line that has no line end.
  void finish();

 private:
  [[noreturn]] void refuse(const std::string& reason) const;
  void endLine();

  const std::string& path_;
  const TextLimits& limits_;
  std::uint64_t line_ = 1;
  std::size_t length_ = 0;    // of the line so far
  bool lineHasText_ = false;  // whether the line so far holds anything but blanks
  std::uint64_t rows_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace quorvane
