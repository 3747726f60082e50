/*
 * Feeds SplitFileList the bytes of file lists and compares the lines it cuts out, first for small
 * inputs with one peculiarity each, then for a long list with mixed breaks. A break ends a line
 * rather than starting one, so "a\n" is one line and "a\n\n" is two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/FileList.h"

namespace textmason::test {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitFileList, CutsAtEveryKindOfLineBreak) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    // The cases with a NUL need the "s" suffix: a plain literal would stop at the NUL, and "a\nb"
    // would give the expected lines without testing anything.
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"no bytes", "", {}},
      {"one line without a break", "a.txt", {"a.txt"}},
      {"CR LF", "a\r\nb\r\nc", {"a", "b", "c"}},
      {"lone CR", "a\rb\rc", {"a", "b", "c"}},
      {"lone LF", "a\nb\nc", {"a", "b", "c"}},
      {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"trailing CR LF adds no line", "a\r\nb\r\n", {"a", "b"}},
      {"trailing CR adds no line", "a\r", {"a"}},
      {"trailing LF adds no line", "a\n", {"a"}},
      {"two breaks give an empty line", "a\r\n\r\nb", {"a", "", "b"}},
      {"two breaks at the end", "a\n\n", {"a", ""}},
      {"only a break", "\r\n", {""}},
      {"leading break", "\nb", {"", "b"}},
      {"NUL ends the list", "a\nb\0c\nd"s, {"a", "b"}},
      {"NUL at the start", "\0a\nb"s, {}},
      {"NUL after a break", "a\r\n\0b"s, {"a"}},
      {"byte-order mark stays",
       "\xEF\xBB\xBF"
       "a\nb",
       {"\xEF\xBB\xBF"
        "a",
        "b"}},
      {"blanks kept", " a \n\tb\t\n  ", {" a ", "\tb\t", "  "}},
      {"code page bytes kept", "\xC0\xFF\x98.txt", {"\xC0\xFF\x98.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitFileList(c.bytes), c.lines);
  }
}

TEST(SplitFileList, SplitsALongList) {
  constexpr int kCount = 100000;
  std::string bytes;
  const char* breaks[] = {"\r\n", "\r", "\n"};
  // Each break is followed by the "/" of the next path, so a lone CR never meets an LF and the
  // count stays exact.
  for (int i = 0; i < kCount; ++i) bytes += "/data/file" + std::to_string(i) + breaks[i % 3];
  const Lines lines = SplitFileList(bytes);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(lines.front(), "/data/file0");
  EXPECT_EQ(lines[50001], "/data/file50001");
  EXPECT_EQ(lines.back(), "/data/file99999");
}

}  // namespace
}  // namespace textmason::test
