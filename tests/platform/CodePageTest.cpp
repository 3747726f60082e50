#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <set>
#include <string>

namespace textmason::test {
namespace {

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Switches to a locale for the life of the object and back again afterwards.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    previous_ = previous != nullptr ? previous : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

TEST(CodePageTest, UpperCaseOfEveryByteFollowsUnicodeWhereTheCodePageHoldsTheResult) {
  ScopedLocale locale("C.UTF-8");
  if (!locale.ok()) GTEST_SKIP() << "the C.UTF-8 locale is not available";
  int changed = 0;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
    const auto upper = static_cast<char32_t>(std::towupper(static_cast<wint_t>(ToUnicode(b))));
    const int upperByte = FromUnicode(upper);
    const int expected = upperByte >= 0 ? upperByte : b;
    EXPECT_EQ(UpperCase(static_cast<uint8_t>(b)), expected);
    if (expected != b) ++changed;
  }
  // a-z, the 32 Russian letters and the fifteen other lower-case Cyrillic letters of Windows-1251.
  EXPECT_EQ(changed, 26 + 32 + 15);
}

TEST(CodePageTest, UpperCaseOfKnownLetters) {
  struct Case {
    uint8_t byte, upper;
  };
  const Case cases[] = {
      // ASCII letters and the signs next to them
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'@', '@'}, {'`', '`'}, {'{', '{'},
      // Cyrillic a, ya, A; yo, gje, dje, ghe with upturn, je, Byelorussian-Ukrainian i, dze,
      // short u
      {0xE0, 0xC0}, {0xFF, 0xDF}, {0xC0, 0xC0}, {0xB8, 0xA8}, {0x83, 0x81}, {0x90, 0x80},
      {0xB4, 0xA5}, {0xBC, 0xA3}, {0xB3, 0xB2}, {0xBE, 0xBD}, {0xA2, 0xA1},
      // micro sign, numero sign, trade mark sign, 0x98, no-break space
      {0xB5, 0xB5}, {0xB9, 0xB9}, {0x99, 0x99}, {0x98, 0x98}, {0xA0, 0xA0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperCase(c.byte), c.upper) << "byte 0x" << std::hex << int{c.byte};
  }
}

TEST(CodePageTest, FoldCaseFoldsCodePageCharactersOnly) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(FoldCase(ToUnicode(b)), ToUnicode(UpperCase(b))) << "byte " << b;
  }
  // Letters that the code page does not hold stay as they are, even where Unicode has a pair.
  for (char32_t c : {U'\u00E9', U'\u03B1', U'\u0101', U'\u4E2D', U'\U0001F600'}) {
    EXPECT_EQ(FoldCase(c), c) << "U+" << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(CodePageTest, EveryByteHasItsOwnCharacter) {
  std::set<char32_t> characters;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = ToUnicode(b);
    characters.insert(c);
    EXPECT_EQ(FromUnicode(c), b) << "byte " << b;
  }
  EXPECT_EQ(characters.size(), 256u);
  EXPECT_EQ(ToUnicode(0x98), U'\u0098');
  EXPECT_EQ(ToUnicode(0xC8), U'\u0418');  // Cyrillic capital I
  EXPECT_EQ(ToUnicode(0x88), U'\u20AC');  // euro sign
  EXPECT_EQ(ToUnicode(0xB9), U'\u2116');  // numero sign
}

TEST(CodePageTest, AllBytesSurviveARoundTripThroughUnicode) {
  const std::string bytes = AllBytes();
  const std::string utf8 = ToUtf8(bytes);
  EXPECT_EQ(FromUtf8(utf8), bytes);
  const std::u32string utf32 = ToUtf32(bytes);
  ASSERT_EQ(utf32.size(), 256u);
  EXPECT_EQ(FromUtf32(utf32), bytes);
  // The two conversions agree with each other and with the UTF-8 helpers.
  EXPECT_EQ(EncodeUtf8(utf32), utf8);
  EXPECT_EQ(DecodeUtf8(utf8), utf32);

  EXPECT_EQ(ToUtf8("\x98"), "\xC2\x98");
  EXPECT_EQ(FromUtf8("\xC2\x98"), "\x98");
  EXPECT_EQ(ToUtf8("\xC8\xE8"), "\xD0\x98\xD0\xB8");  // capital and small I
  EXPECT_EQ(ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(CodePageTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* expected;
  };
  const Case cases[] = {
      {"a\xE4\xB8\xAD" "b", "a?b"},        // a CJK character
      {"\xC3\xA9", "?"},                   // e with acute
      {"x\xF0\x9F\x98\x80y", "x?y"},       // a character beyond the 16-bit range
      {"\xD0\x98\xE2\x82\xAC", "\xC8\x88"},  // capital I and euro sign
      {"a\x80" "b", "a?b"},                // a stray continuation byte
      {"\xC0\xAF", "?"},                   // an overlong form of "/"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromUtf8(c.utf8), c.expected) << c.utf8;
  }
  EXPECT_EQ(FromUnicode(U'\u4E2D'), -1);
  EXPECT_EQ(FromUtf32(U"a\u4E2D\u00E9\u0416"), "a??\xC6");
}

}  // namespace
}  // namespace textmason::test
