/*
 * Runs EscapeControlCharacters over a table of messages and compares each result byte for byte, so
 * that control bytes turn into visible escapes while backslashes, percent signs and bytes from
 * 0x80 up pass through.
 */
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace textmason::test {
namespace {

using namespace std::string_literals;

TEST(EscapeControlCharacters, WritesControlCharactersAsEscapesAndKeepsEverythingElse) {
  const struct {
    // A std::string with its own length, so the case with a NUL inside reaches the function whole.
    std::string message;
    std::string escaped;
  } cases[] = {
      {"plain 'text' \\ 100%", "plain 'text' \\ 100%"},
      {"line\nbreak\r\n", "line\\nbreak\\r\\n"},
      {"\ttab", "\\ttab"},
      {"nul \0 and \x01, \x1B[31m, \x1F, \x7F"s, "nul \\x00 and \\x01, \\x1B[31m, \\x1F, \\x7F"},
      {"\xC0\xFF \xD0\x98 \x80 \x9F", "\xC0\xFF \xD0\x98 \x80 \x9F"},  // code-page and UTF-8 bytes
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(EscapeControlCharacters(c.message), c.escaped);
  }
}

}  // namespace
}  // namespace textmason::test
