// Text from files and command lines made safe to print: a message never
// carries a raw control character, so a damaged file cannot move the cursor,
// recolour the terminal or forge a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// `text` with every control character (C0, DEL, C1) and every byte that is
// not part of valid UTF-8 written as \xNN. Text already escaped comes out
// the same, so a message may be escaped again where it is printed.
std::string escapedText(std::string_view text);

// escapedText in double quotes: how messages name a file.
std::string quotedName(std::string_view text);

}  // namespace quorvane
