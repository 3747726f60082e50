/*
 * Checks how a rule list held in memory as UTF-8 is turned into the bytes a file holds, and how a
 * sample of bytes is judged to be UTF-8. The conversion tests build a list, pass it through
 * InFileEncoding and compare rules, flags or the decisions that ConditionsAllow makes from the
 * result. One test goes the whole way through FileCorrector and a temporary file. Windows-1251
 * bytes are written as escapes, and ToUtf8 makes the in-memory form from them.
 */
#include "engine/FileEncoding.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/Conditions.h"
#include "engine/CorrectFile.h"
#include "platform/CodePage.h"
#include "tests/TestSupport.h"
#include "tests/engine/CorrectOneFile.h"

namespace textmason::test {
namespace {

constexpr const char* kChinese = "\xE4\xBD\xA0";  // a character that Windows-1251 lacks

// Conditions and IgnoreCase keep the defaults of ReplaceList; a test that needs others sets them
// on the returned list.
ReplaceList ListOf(std::vector<ReplaceRule> rules, TextEncoding encoding) {
  ReplaceList list;
  list.Rules = std::move(rules);
  list.Encoding = encoding;
  return list;
}

TEST(InFileEncoding, Utf8ListsAreLeftAsTheyAre) {
  // The second find is not valid UTF-8, yet it has to come through unchanged: a UTF-8 list is
  // passed on without a check of its texts, while the same kind of find empties a rule of a
  // Windows-1251 list.
  ReplaceList list = ListOf(
      {{"\xD0\x96[nw]", kChinese, "//\xD0\xB6", true}, {"a\xC0z", "\xF0\x9F\x98\x80", "", false}},
      TextEncoding::Utf8);
  list.IgnoreCase = false;
  list.Conditions.ReplaceIfContains = kChinese;
  list.Conditions.DontReplaceIfAbsent = "\xD0\x96";
  list.Conditions.DeriveConditionFlags();
  const ReplaceList bytes = InFileEncoding(list);
  EXPECT_EQ(bytes.Rules, list.Rules);
  EXPECT_EQ(bytes.Conditions, list.Conditions);
  EXPECT_EQ(bytes.IgnoreCase, list.IgnoreCase);
  EXPECT_EQ(bytes.Encoding, TextEncoding::Utf8);
}

TEST(InFileEncoding, Windows1251TextsBecomeTheCodePagesBytes) {
  const struct {
    const char* name;
    ReplaceRule rule;     // in memory: UTF-8
    ReplaceRule inBytes;  // what the engine gets
  } cases[] = {
      {"ASCII", {"a[nw]b", "c[nu]", "//p", true}, {"a[nw]b", "c[nu]", "//p", true}},
      {"Cyrillic",
       {ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), ToUtf8("\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9"),
        ToUtf8("//\xE8\xEC\xFF"), true},
       {"\xCF\xF0\xE8\xE2\xE5\xF2", "\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9", "//\xE8\xEC\xFF",
        true}},
      {"every byte's character",
       {ToUtf8("\x80\x98\xA0\xFF"), ToUtf8("\x88\xB9"), "", false},
       {"\x80\x98\xA0\xFF", "\x88\xB9", "", false}},
      // A replacement gets "?" for what the code page lacks, as a typed character always did.
      {"replacement beyond the code page",
       {"a", std::string("x") + kChinese + "\xF0\x9F\x98\x80y", "", true},
       {"a", "x??y", "", true}},
      // What a find or a query looks for cannot be in such a file: the rule matches nothing.
      {"find beyond the code page",
       {std::string("\xD0\x96") + kChinese, "r", "", true},
       {"", "r", "", false}},
      {"query beyond the code page",
       {"a", "b", std::string("//p[.='") + kChinese + "']", true},
       {"", "b", "", false}},
      {"find that is no UTF-8", {"a\xC0", "b", "", true}, {"", "b", "", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The ordinary rule in front shows that a neighbour that cannot match neither disturbs it nor
    // is dropped from the list.
    const ReplaceList bytes =
        InFileEncoding(ListOf({{"first", "1", "", true}, c.rule}, TextEncoding::Windows1251));
    ASSERT_EQ(bytes.Rules.size(), 2u);  // rules keep their numbers
    EXPECT_EQ(bytes.Rules[0], (ReplaceRule{"first", "1", "", true}));
    EXPECT_EQ(bytes.Rules[1], c.inBytes);
    EXPECT_EQ(bytes.Encoding, TextEncoding::Windows1251);
  }
}

// A condition text that the code page cannot hold occurs in no file. Checked against the
// conditions with that text replaced by one that none of the sample texts holds.
TEST(InFileEncoding, ConditionsWithTextsBeyondTheCodePageDecideAsIfTheTextNeverOccurs) {
  const std::string absent = "\x01\x02\x03";
  // "\xC6 abc" holds three of the four condition texts set below and "q" none of them, so the
  // decisions differ between samples.
  const std::vector<std::string> samples = {"abc", "ABC xyz", "xyz", "\xC6 abc", "q"};
  const std::array<const char*, 4> names = {"ReplaceIfContains", "ReplaceIfAbsent",
                                            "DontReplaceIfContains", "DontReplaceIfAbsent"};
  for (size_t impossible = 0; impossible < 4; ++impossible) {
    // Bits 0 to 3 switch the four texts on, bit 4 is ReplaceOn and bit 5 DontReplaceOn; flags 17,
    // for example, leaves just ReplaceIfContains on under ReplaceOn.
    for (unsigned flags = 0; flags < 64; ++flags) {
      SCOPED_TRACE(std::string(names[impossible]) + " flags " + std::to_string(flags));
      ReplaceConditions memory;
      ReplaceConditions reference;
      const auto set = [&](size_t i, std::string ReplaceConditions::*text,
                           bool ReplaceConditions::*on, const std::string& other) {
        memory.*on = reference.*on = (flags >> i & 1) != 0;
        // The text begins with "ab", which some samples hold, so dropping just the character that
        // cannot be converted would leave a text that is found.
        memory.*text = i == impossible ? std::string("ab") + kChinese : ToUtf8(other);
        reference.*text = i == impossible ? absent : other;
      };
      set(0, &ReplaceConditions::ReplaceIfContains, &ReplaceConditions::ReplaceIfContainsOn, "abc");
      set(1, &ReplaceConditions::ReplaceIfAbsent, &ReplaceConditions::ReplaceIfAbsentOn, "xyz");
      set(2, &ReplaceConditions::DontReplaceIfContains, &ReplaceConditions::DontReplaceIfContainsOn,
          "\xC6");
      set(3, &ReplaceConditions::DontReplaceIfAbsent, &ReplaceConditions::DontReplaceIfAbsentOn,
          "b");
      memory.ReplaceOn = reference.ReplaceOn = (flags & 16) != 0;
      memory.DontReplaceOn = reference.DontReplaceOn = (flags & 32) != 0;

      // The encoding stays at its default, and the test relies on that being Windows-1251: in
      // UTF-8 the text for \xC6 would remain two bytes and miss the sample that holds it.
      ReplaceList list;
      list.Conditions = memory;
      const ReplaceConditions bytes = InFileEncoding(list).Conditions;
      for (const std::string& sample : samples) {
        // Decisions are compared, not fields, so the conversion is free in how it expresses a text
        // that never occurs.
        EXPECT_EQ(ConditionsAllow(bytes, sample), ConditionsAllow(reference, sample)) << sample;
      }
    }
  }
}

TEST(InFileEncoding, FileRunsMatchTheTextsInTheFilesEncoding) {
  TempDir dir;
  const std::string original = "\xCF\xF0\xE8\xE2\xE5\xF2, ?! \xEF\xF0\xE8\xE2\xE5\xF2";
  WriteFile(dir / "a.txt", original);
  // In memory: "Привет" → "Здравствуй", "你" → "!" and "!" → "你".
  ReplaceList list = ListOf({{ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"),
                              ToUtf8("\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9"), "", true},
                             {kChinese, "!", "", true},
                             {"!", kChinese, "", true}},
                            TextEncoding::Windows1251);
  // This must not hold the run back. Turned into "?" like a replacement, the text would be found
  // in the file, which has a "?", and nothing would be replaced.
  list.Conditions.DontReplaceIfContains = kChinese;
  list.Conditions.DeriveConditionFlags();
  FileCorrector corrector(list, {.ignoreCase = true, .useConditions = true});
  EXPECT_TRUE(CorrectFile(corrector, dir / "a.txt"));
  // Ignoring case, the first rule takes both words, though they begin with \xCF and \xEF. The last
  // rule turns "!" into "?", next to the "?" that was there before.
  EXPECT_EQ(
      ReadFile(dir / "a.txt"),
      "\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9, ?? \xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9");
}

TEST(LooksLikeUtf8Text, TakesValidUtf8BeyondAscii) {
  // ASCII alone gives false, as it tells nothing about the encoding. A character cut by the end
  // counts only while it could still be completed: \xE4\xBD lacks one byte, but after \xE0 no
  // valid character goes on with \x80.
  const struct {
    const char* name;
    std::string sample;
    bool utf8;
  } cases[] = {
      {"empty", "", false},
      {"ASCII", "plain text\r\n", false},
      {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", true},
      {"four-byte character", "a\xF0\x9F\x98\x80", true},
      {"the replacement character itself", "\xEF\xBF\xBD", true},
      {"cut by the sample's end", "ok \xE4\xBD", true},
      {"Windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", false},
      {"UTF-8, then a byte of another code page", "\xC3\xA9 \xE9t", false},
      {"stray continuation byte", "a\x80", false},
      {"overlong form", "\xC0\x80", false},
      {"UTF-16 surrogate", "\xED\xA0\x80", false},
      {"cut, and wrong already", "ok \xE0\x80", false},
      {"no character begins so", "\xFF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LooksLikeUtf8Text(c.sample), c.utf8) << c.name;
  }
}

}  // namespace
}  // namespace textmason::test
