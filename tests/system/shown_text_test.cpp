// Bytes in messages: control characters and broken UTF-8 escaped, text kept.
#include "system/shown_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

TEST(EscapedText, ControlBytesAndBrokenUtf8AreWrittenAsHex) {
  const struct {
    std::string raw;
    std::string shown;
  } cases[] = {
      {"plain, text 1.5", "plain, text 1.5"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash \\x1b", "back\\slash \\x1b"},                              // already escaped: the same again
      {"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac"},  // valid UTF-8 stays
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // C1 CSI in UTF-8 form
      {"\x9b"
       "31m",
       "\\x9b31m"},                        // a lone C1 byte
      {"cut \xe2\x82", "cut \\xe2\\x82"},  // a sequence cut short
      {"\xc0\xaf", "\\xc0\\xaf"},          // an overlong encoding
  };
  for (const auto& c : cases) EXPECT_EQ(escapedText(c.raw), c.shown) << c.shown;
  EXPECT_EQ(quotedName("a\nb"), "\"a\\x0ab\"");
}

}  // namespace
}  // namespace quorvane
