// Scanning a text input's chunks against its limits: one pass of memchr per
// line for its end and for a NUL byte, so that a file of millions of rows
// costs a fraction of its parse.
#include "grid/text_limits.hpp"

#include <cstring>

#include "grid/csv_fields.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

bool holdsText(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    if (!isFieldBlank(*p)) return true;
  }
  return false;
}

}  // namespace

void TextBound::refuse(const std::string& reason) const {
  throw InputError(escapedText(path_) + ":" + std::to_string(line_) + ": " + reason);
}

void TextBound::endLine() {
  // The first line is the header, never a row.
  if (lineHasText_ && line_ > 1 && ++rows_ > limits_.maxRows) {
    refuse("more than " + std::to_string(limits_.maxRows) + " rows, " + limits_.rowsReason);
  }
  ++line_;
  length_ = 0;
  lineHasText_ = false;
}

void TextBound::finish() {
  if (length_ > 0) endLine();
}

void TextBound::scan(std::string_view bytes) {
  bytes_ += bytes.size();
  if (bytes_ > limits_.maxBytes) {
    throw InputError(limits_.kind + " " + quotedName(path_) + " is larger than " + std::to_string(limits_.maxBytes) +
                     " bytes, " + limits_.bytesReason);
  }
  const char* const last = bytes.data() + bytes.size();
  for (const char* p = bytes.data(); p != last;) {
    const auto* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p)));
    const char* end = newline != nullptr ? newline : last;
    if (std::memchr(p, '\0', static_cast<std::size_t>(end - p)) != nullptr) {
      refuse("the line holds a NUL byte, which no text file does; this is not a " + limits_.kind);
    }
    length_ += static_cast<std::size_t>(end - p);
    if (length_ > kMaxTextLineBytes) {
      refuse("the line is longer than " + std::to_string(kMaxTextLineBytes) + " bytes; this is not a " + limits_.kind);
    }
    // Most lines start with their text: the blank test stops at the first byte.
    lineHasText_ = lineHasText_ || holdsText(p, end);
    if (newline == nullptr) break;
    endLine();
    p = newline + 1;
  }
}

}  // namespace quorvane
