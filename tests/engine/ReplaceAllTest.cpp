#include "engine/ReplaceAll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace textmason::test {
namespace {

using namespace std::string_literals;

struct ReplaceCase {
  std::string text, find, replace;
  bool ignoreCase;
  std::string expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << "\"" << c.find << "\" -> \"" << c.replace << "\" in \"" << c.text << "\""
      << (c.ignoreCase ? " ignoring case" : "");
}

class ReplaceAllCaseTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllCaseTest, GivesTheExpectedText) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceAll(c.text, c.find, c.replace, c.ignoreCase), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Basics, ReplaceAllCaseTest,
    testing::Values(
        ReplaceCase{"abc", "", "X", false, "abc"},     // an empty pattern changes nothing
        ReplaceCase{"abc", "", "X", true, "abc"},
        ReplaceCase{"", "a", "X", true, ""},           // nothing to search
        ReplaceCase{"", "", "X", false, ""},
        ReplaceCase{"aaaaa", "aa", "b", false, "bba"},  // occurrences never overlap
        ReplaceCase{"aba", "a", "aa", false, "aabaa"},  // the inserted text is not searched
        ReplaceCase{"abab", "ab", "abab", true, "abababab"},
        ReplaceCase{"xaxbx", "x", "", false, "ab"},     // an empty replacement deletes
        ReplaceCase{"abc", "abcd", "X", false, "abc"},  // pattern longer than the text
        ReplaceCase{"abc", "abc", "", false, ""},
        ReplaceCase{"a[t]b", "[t]", "\t", false, "a\tb"},  // brackets are ordinary bytes
        ReplaceCase{"a\r\nb\nc", "\n", "|", false, "a\r|b|c"}));

INSTANTIATE_TEST_SUITE_P(
    Case, ReplaceAllCaseTest,
    testing::Values(
        ReplaceCase{"ABC aBc abc", "abc", "X", true, "X X X"},
        ReplaceCase{"ABC aBc abc", "abc", "X", false, "ABC aBc X"},
        ReplaceCase{"Hello World", "world", "all", true, "Hello all"},  // the rest keeps its case
        ReplaceCase{"Hello World", "WORLD", "x", true, "Hello x"},
        ReplaceCase{"ab", "A", "a", true, "ab"},  // the replacement is inserted as it is
        // Only letters fold: "@[\\]^" must not match "`{|}~", nor the numero sign 0xB9 the trade
        // mark sign 0x99.
        ReplaceCase{"`{|}~", "@[\\]^", "X", true, "`{|}~"},
        ReplaceCase{"\x99", "\xB9", "X", true, "\x99"},
        ReplaceCase{"\xB5", "M", "X", true, "\xB5"},  // the micro sign has no upper case here
        // Windows-1251: Russian "mir" in lower case matches it in upper and mixed case.
        ReplaceCase{"\xCC\xC8\xD0 \xCC\xE8\xF0 \xEC\xC8\xF0", "\xEC\xE8\xF0", "1", true,
                    "1 1 1"},
        ReplaceCase{"\xCC\xC8\xD0", "\xEC\xE8\xF0", "1", false, "\xCC\xC8\xD0"},
        // yo, gje, dje, yi, i and short u of Windows-1251 fold like the other letters.
        ReplaceCase{"\xA8\x81\x80\xAF\xB2\xA1", "\xB8\x83\x90\xBF\xB3\xA2", "ok", true, "ok"},
        ReplaceCase{"\xB8\x83\x90\xBF\xB3\xA2", "\xA8\x81\x80\xAF\xB2\xA1", "ok", true, "ok"},
        // Both cases of a letter match: small ya is 0xFF, capital ya is 0xDF.
        ReplaceCase{"\xFF\xDF", "\xFF", "-", true, "--"},
        ReplaceCase{"\xFF\xDF", "\xDF", "-", false, "\xFF-"}));

INSTANTIATE_TEST_SUITE_P(
    NulBytes, ReplaceAllCaseTest,
    testing::Values(
        // The whole text is searched, also after a NUL byte, and NUL is an ordinary byte.
        ReplaceCase{"a\0a\0a"s, "a", "b", false, "b\0b\0b"s},
        ReplaceCase{"\0x\0"s, "\0"s, "0", false, "0x0"},
        ReplaceCase{"ab\0cAB\0C"s, "b\0c"s, "-", true, "a-A-"},
        ReplaceCase{"\0\0\0\0\0"s, "\0\0"s, "\0"s, false, "\0\0\0"s}));

// A text of exactly `size` bytes in a buffer of its own, so that a read past its end is caught
// by the address sanitizer.
class ExactText {
 public:
  explicit ExactText(const std::string& bytes)
      : buffer_(new char[bytes.size()]), size_(bytes.size()) {
    bytes.copy(buffer_.get(), size_);
  }
  std::string_view View() const { return {buffer_.get(), size_}; }

 private:
  std::unique_ptr<char[]> buffer_;
  size_t size_;
};

// A pattern of `length` bytes mixing Latin and Cyrillic lower-case letters.
std::string LowerPattern(size_t length) {
  static const std::string letters = "ab\xE0\xE1" "c\xFF" "d\xB8";
  std::string pattern;
  for (size_t i = 0; i < length; ++i) pattern += letters[(i * 5 + length) % letters.size()];
  return pattern;
}

std::string UpperOf(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 32);
    if (byte >= 0xE0) c = static_cast<char>(byte - 32);
    if (byte == 0xB8) c = '\xA8';
  }
  return text;
}

// Each search path (AVX2 where the processor has it, SSE2, plain bytes) on every machine.
class SearchPathTest : public testing::TestWithParam<SearchInstructions> {
 protected:
  void SetUp() override { LimitSearchInstructions(GetParam()); }
  void TearDown() override { LimitSearchInstructions(SearchInstructions::Best); }
};

INSTANTIATE_TEST_SUITE_P(AllPaths, SearchPathTest,
                         testing::Values(SearchInstructions::Best, SearchInstructions::Sse2,
                                         SearchInstructions::Scalar));

// The vector search looks at 16 or 32 positions at a time for two bytes of the pattern, its
// least common ones. Every pattern length around those steps, with its rare bytes anywhere, must
// be found at any offset, down to the last possible one, and never read beyond the text.
TEST_P(SearchPathTest, FindsPatternsAtEveryOffsetNearTheEndsOfTheText) {
  for (size_t m : {1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65}) {
    // Where the pattern holds control bytes, the rarest bytes of all: none, both ends, the start
    // and the middle, the middle and the end, the end only.
    const std::vector<std::vector<size_t>> rarePlaces = {
        {}, {0, m - 1}, {0, m / 2}, {m / 2, m - 1}, {m - 1}};
    for (const std::vector<size_t>& rare : rarePlaces) {
      std::string pattern = LowerPattern(m);
      for (size_t k = 0; k < rare.size(); ++k) pattern[rare[k]] = static_cast<char>(1 + k);
      const std::string upper = UpperOf(pattern);
      // Compiled once for all the texts; ReplaceAll compiles the same for every call.
      const PatternFinder exact(pattern, false), folded(pattern, true), foldedUpper(upper, true);
      const auto replace = [](std::string_view text, const PatternFinder& finder) {
        std::string out;
        ReplaceAllInto(out, ExactText(std::string(text)).View(), finder, "#");
        return out;
      };
      // A near miss: the pattern with one byte changed that is none of its rare bytes.
      std::string nearMiss;
      for (size_t k = m / 2 + 1; nearMiss.empty() && k < m + m / 2 + 1; ++k) {
        if (std::find(rare.begin(), rare.end(), k % m) != rare.end()) continue;
        nearMiss = pattern;
        nearMiss[k % m] = '#';
      }
      for (size_t n = m - 1; n <= m + 70; ++n) {
        SCOPED_TRACE(testing::Message() << "pattern \"" << pattern << "\", text length " << n);
        // The text ends with all of the pattern but its last byte, and the bytes after the text
        // complete it: that is no occurrence.
        const std::string cut = std::string(n - (m - 1), '.') + pattern.substr(0, m - 1);
        const std::string completed = cut + pattern.substr(m - 1) + pattern;
        for (const PatternFinder* finder : {&exact, &folded}) {
          std::string out;
          ReplaceAllInto(out, std::string_view(completed).substr(0, n), *finder, "#");
          EXPECT_EQ(out, cut);
        }
        // A text too short for the pattern, holding as much of it as fits.
        if (n < m) {
          const std::string prefix = pattern.substr(0, n);
          EXPECT_EQ(replace(prefix, exact), prefix);
          EXPECT_EQ(replace(prefix, folded), prefix);
          continue;
        }
        for (size_t p = 0; p + m <= n; ++p) {
          const std::string filler(n, '.');
          std::string text = filler;
          text.replace(p, m, pattern);
          std::string expected = filler;
          expected.replace(p, m, "#");
          ASSERT_EQ(replace(text, exact), expected) << "offset " << p;

          std::string upperText = filler;
          upperText.replace(p, m, upper);
          ASSERT_EQ(replace(upperText, folded), expected) << "offset " << p;
          ASSERT_EQ(replace(upperText, foldedUpper), expected) << "offset " << p;
          if (upper != pattern) {
            ASSERT_EQ(replace(upperText, exact), upperText) << "offset " << p;
          }
          if (!nearMiss.empty()) {
            std::string missText = filler;
            missText.replace(p, m, nearMiss);
            ASSERT_EQ(replace(missText, folded), missText) << "offset " << p;
          }
        }
      }
    }
  }
}

// Many candidates that share the pattern's first and last bytes, and occurrences packed tight.
TEST_P(SearchPathTest, FindsEveryOccurrenceAmongDenseCandidates) {
  for (size_t m : {3, 5, 16, 31, 32, 33}) {
    const std::string pattern = "a" + std::string(m - 2, 'b') + "a";
    std::string decoy = pattern;
    decoy[m / 2] = 'c';
    for (size_t copies : {1, 2, 3, 7}) {
      SCOPED_TRACE(testing::Message() << "pattern length " << m << ", copies " << copies);
      std::string text, expected;
      for (size_t i = 0; i < copies; ++i) {
        text += decoy + pattern;
        expected += decoy + "#";
      }
      EXPECT_EQ(ReplaceAll(ExactText(text).View(), pattern, "#", false), expected);
      EXPECT_EQ(ReplaceAll(ExactText(UpperOf(text)).View(), pattern, "#", true),
                UpperOf(expected));
    }
  }
}

struct MarkerCase {
  std::string text, expected;
};

TEST(ExpandMarkersTest, ExpandsLineBreakMarkersInAnyCase) {
  const MarkerCase cases[] = {
      {"line[nw]next", "line\r\nnext"},
      {"[NW][Nw][nW]", "\r\n\r\n\r\n"},
      {"a[nu]b[NU][Nu]", "a\nb\n\n"},
      {"[nw][nu]", "\r\n\n"},
      {"[nu][nw]", "\n\r\n"},
      {"[t][n][nx][nw", "[t][n][nx][nw"},  // no other markers, nothing half-written
      {"[[nw]]", "[\r\n]"},
      {"[n[nu]w]", "[n\nw]"},  // what remains after a marker is not read as another one
      {"", ""},
  };
  for (const MarkerCase& c : cases) {
    EXPECT_EQ(ExpandMarkers(c.text), c.expected) << c.text;
  }
}

TEST(ExpandMarkersTest, FindWithMarkersMatchesCrLfOnly) {
  EXPECT_EQ(ReplaceAll("line\r\nnext", ExpandMarkers("line[NW]next"), "1", true), "1");
  EXPECT_EQ(ReplaceAll("line\nnext", ExpandMarkers("line[nw]next"), "1", true), "line\nnext");
  EXPECT_EQ(ReplaceAll("a\r\nb", ExpandMarkers("[nu]"), ExpandMarkers("[nw]"), true),
            "a\r\r\nb");
}

// Node text of XML documents is Unicode and may hold characters the code page lacks.
TEST(ReplaceAllUnicodeTest, KeepsCharactersOutsideTheCodePage) {
  struct Case {
    std::u32string text, find, replace;
    bool ignoreCase;
    std::u32string expected;
  };
  const Case cases[] = {
      {U"x\u4E2Dabc\u4E2D", U"ABC", U"Z", true, U"x\u4E2DZ\u4E2D"},
      {U"x\u4E2Dabc\u4E2D", U"ABC", U"Z", false, U"x\u4E2Dabc\u4E2D"},
      {U"\u4E2D\u6587", U"\u6587", U"\U0001F600", false, U"\u4E2D\U0001F600"},
      {U"\u041C\u0418\u0420", U"\u043C\u0438\u0440", U"1", true, U"1"},  // capital and small "mir"
      {U"\u0401\u0451", U"\u0451", U"-", true, U"--"},                    // capital and small yo
      // Letters outside the code page compare exactly: e and alpha with their capitals.
      {U"\u00C9\u00E9", U"\u00E9", U"e", true, U"\u00C9e"},
      {U"\u0391\u03B1", U"\u03B1", U"a", true, U"\u0391a"},
      {U"aaaaa", U"AA", U"b", true, U"bba"},
      {U"aba", U"a", U"aa", false, U"aabaa"},
      {U"abc", U"", U"Z", false, U"abc"},
      {U"", U"a", U"Z", false, U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAll(std::u32string_view(c.text), c.find, c.replace, c.ignoreCase),
              c.expected)
        << "case " << (&c - cases);
  }
}

}  // namespace
}  // namespace textmason::test
