// Escaping bytes for messages.
#include "system/shown_text.hpp"

#include <cstdint>

namespace quorvane {
namespace {

// The length of the valid UTF-8 sequence at `i` that is not a control
// character, or 0.
std::size_t printableSequenceAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead >= 0x20 && lead < 0x7f) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    // C0 controls, DEL, stray continuation bytes (0x80 to 0xbf) and bytes that start no valid
    // sequence (0xc0, 0xc1, 0xf5 and up) end here.
    return 0;
  }
  // Must come before the loop, which would read past the end of a cut-off sequence.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i + k) & 0x3fu);
  }
  // Indexed by length: the smallest code that needs that many bytes. The overlong e0 80 af decodes
  // to 0x2f, below 0x800, and is refused.
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  if (code <= 0x9f) return 0;  // C1 controls: some terminals act on them
  return length;
}

}  // namespace

std::string escapedText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = printableSequenceAt(text, i);
    if (length > 0) {
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    // Only one byte is escaped before the scan resumes, so valid text after a broken sequence
    // survives: e2 82 41 comes out as \xe2\x82A.
    const auto byte = static_cast<unsigned char>(text[i]);
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xfu];
    ++i;
  }
  return shown;
}

std::string quotedName(std::string_view text) {
  std::string shown(1, '"');
  shown += escapedText(text);
  shown += '"';
  return shown;
}

}  // namespace quorvane
