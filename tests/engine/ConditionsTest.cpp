/*
 * Tables of texts and expected results pin down when a set of replace conditions lets a text
 * through. Small builders make each condition set by value: one turns every flag on and stores
 * four texts, the others clear one flag or all six. The sets go to the allow check, the substring
 * search is tested directly, and the last test recomputes the flags from the texts alone. Each
 * table row is independent, so rows can be added or reordered freely.
 */
#include "engine/Conditions.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/ReplaceList.h"

namespace textmason::test {
namespace {

using namespace std::string_literals;

// Conditions with every flag on; a case switches off what it does not want.
ReplaceConditions AllOn(std::string ifContains, std::string ifAbsent, std::string dontIfContains,
                        std::string dontIfAbsent) {
  ReplaceConditions c;
  c.ReplaceOn = c.ReplaceIfContainsOn = c.ReplaceIfAbsentOn = true;
  c.DontReplaceOn = c.DontReplaceIfContainsOn = c.DontReplaceIfAbsentOn = true;
  c.ReplaceIfContains = std::move(ifContains);
  c.ReplaceIfAbsent = std::move(ifAbsent);
  c.DontReplaceIfContains = std::move(dontIfContains);
  c.DontReplaceIfAbsent = std::move(dontIfAbsent);
  return c;
}

// The conditions come in by value, so the caller's set keeps its flag and one sample can serve
// several rows. Calls nest to clear more than one flag.
ReplaceConditions Off(ReplaceConditions c, bool ReplaceConditions::*flag) {
  c.*flag = false;
  return c;
}

// Only the flags are cleared. The four texts stay, which lets a case show that a text whose flag
// is off has no effect.
ReplaceConditions AllOff(ReplaceConditions c) {
  c.ReplaceOn = c.ReplaceIfContainsOn = c.ReplaceIfAbsentOn = false;
  c.DontReplaceOn = c.DontReplaceIfContainsOn = c.DontReplaceIfAbsentOn = false;
  return c;
}

struct ConditionsCase {
  const char* name;
  ReplaceConditions conditions;
  std::string text;
  bool allowed;
};

TEST(ConditionsTest, ConditionsAllow) {
  using C = ReplaceConditions;
  // The unused texts are empty though their flags are on. The tests expect such a condition to
  // decide nothing, so only "ERROR" matters here.
  const ReplaceConditions contains = AllOn("ERROR", "", "", "");
  // Both conditions of the replace group must hold: "xax" has an "a" and no "b" and passes, while
  // "ab" fails on the second and "x" on the first.
  const ReplaceConditions aWithoutB = AllOn("A", "B", "", "");
  // "Sample text" meets the replace condition but also holds the veto text, so it is refused until
  // the veto group or that veto condition is switched off.
  const ReplaceConditions vetoSample = AllOn("text", "", "sample", "");
  // Here the veto applies when the text is missing: "plain text" contains "text" yet is refused
  // for lack of "<html", while "<HTML>text" meets both groups.
  const ReplaceConditions needHtml = AllOn("text", "", "", "<html");
  const ConditionsCase cases[] = {
      {"all off: any text", C{}, "x", true},
      {"all off: never an empty text", C{}, "", false},
      {"all off, texts set", AllOff(AllOn("a", "b", "c", "d")), "c", true},
      {"empty text with permissive conditions", AllOn("", "", "", ""), "", false},
      {"replace group with its conditions off", Off(Off(contains, &C::ReplaceIfContainsOn),
                                                    &C::ReplaceIfAbsentOn), "fine", true},
      {"replace group with empty texts", AllOn("", "", "", ""), "fine", true},
      {"contains ERROR: error", contains, "an error here", true},
      {"contains ERROR: none", contains, "all fine", false},
      {"contains ERROR: Cyrillic case", AllOn("\xEC\xE8\xF0", "", "", ""), "\xCC\xC8\xD0", true},
      {"A without B: A only", aWithoutB, "xax", true},
      {"A without B: both", aWithoutB, "ab", false},
      {"A without B: neither", aWithoutB, "x", false},
      {"A without B: B only", aWithoutB, "b", false},
      {"absent only: B", Off(aWithoutB, &C::ReplaceIfContainsOn), "b", false},
      {"absent only: no B", Off(aWithoutB, &C::ReplaceIfContainsOn), "x", true},
      {"veto wins", vetoSample, "Sample text", false},
      {"no veto", vetoSample, "some text", true},
      {"veto alone", Off(vetoSample, &C::ReplaceOn), "SAMPLE", false},
      {"veto group off", Off(vetoSample, &C::DontReplaceOn), "Sample text", true},
      {"veto condition off", Off(vetoSample, &C::DontReplaceIfContainsOn), "Sample text", true},
      {"no <html: vetoed", needHtml, "plain text", false},
      {"no <html: vetoed whatever the other group says", Off(needHtml, &C::ReplaceOn), "plain",
       false},
      {"<html present", needHtml, "<HTML>text", true},
      {"replace group off keeps its sub-flags without effect",
       Off(AllOn("zzz", "text", "", ""), &C::ReplaceOn), "text", true},
      {"two lines do not match LF", AllOn("a\r\nb", "", "", ""), "a\nb", false},
      {"two lines match CR LF", AllOn("a\r\nb", "", "", ""), "x a\r\nb", true},
      {"trailing line break required: missing", AllOn("word\r\n", "", "", ""), "word", false},
      {"trailing line break required: present", AllOn("word\r\n", "", "", ""), "word\r\n",
       true},
      {"blanks are a text", AllOn(" ", "", "", ""), "ab", false},
      {"text after a NUL byte counts", AllOn("b", "", "", ""), "a\0b"s, true},
  };
  // EXPECT_EQ does not end the test, so one failing row still lets the later rows run, and the
  // name tells which one failed.
  for (const ConditionsCase& c : cases) {
    EXPECT_EQ(ConditionsAllow(c.conditions, c.text), c.allowed) << c.name;
  }
}

TEST(ConditionsTest, TextContainsIgnoresCase) {
  EXPECT_TRUE(TextContains("Hello World", "lo wO"));
  // The two letters fold by different distances, 0xA8 to 0xB8 is 0x10 and 0xCB to 0xEB is 0x20, so
  // adding one fixed offset would not pass.
  EXPECT_TRUE(TextContains("\xA8\xCB\xCA\xC0", "\xB8\xEB"));  // capital yo el / small yo el
  EXPECT_FALSE(TextContains("Hello", "Hello!"));
  EXPECT_FALSE(TextContains("a\nb", "a\r\nb"));
  EXPECT_FALSE(TextContains("", "a"));
  // The s suffix keeps the length of the literal. Without it the search text would end at its
  // leading NUL and be empty.
  EXPECT_TRUE(TextContains("a\0Bc"s, "\0b"s));
}

struct DeriveCase {
  std::string ifContains, ifAbsent, dontIfContains, dontIfAbsent;
  // Expected ReplaceOn, ReplaceIfContainsOn, ReplaceIfAbsentOn, DontReplaceOn,
  // DontReplaceIfContainsOn, DontReplaceIfAbsentOn.
  bool flags[6];
};

// A group flag is expected on when at least one of its two texts is non-empty. Blanks and line
// breaks count as text, as the last row shows.
TEST(ConditionsTest, DeriveConditionFlagsSwitchesOnConditionsThatHaveText) {
  const DeriveCase cases[] = {
      {"", "", "", "", {false, false, false, false, false, false}},
      {"", "b", "", "", {true, false, true, false, false, false}},
      {"a", "", "", "", {true, true, false, false, false, false}},
      {"", "", "c", "", {false, false, false, true, true, false}},
      {"", "", "", "d", {false, false, false, true, false, true}},
      {" ", "\r\n", "x", "y", {true, true, true, true, true, true}},
  };
  for (const DeriveCase& c : cases) {
    // Start from every flag on, and from every flag off: only the texts count.
    for (bool start : {false, true}) {
      ReplaceConditions conditions = AllOn(c.ifContains, c.ifAbsent, c.dontIfContains,
                                           c.dontIfAbsent);
      // The flags are cleared after the texts are set, so both starting points carry the same
      // texts and differ in flags only.
      if (!start) conditions = AllOff(conditions);
      conditions.DeriveConditionFlags();
      // The order must match the flags array of the case, since the two are compared by index.
      const bool actual[6] = {conditions.ReplaceOn,     conditions.ReplaceIfContainsOn,
                              conditions.ReplaceIfAbsentOn, conditions.DontReplaceOn,
                              conditions.DontReplaceIfContainsOn,
                              conditions.DontReplaceIfAbsentOn};
      for (int i = 0; i < 6; ++i) {
        // The loop variable is a reference into the array, so subtracting the array's start gives
        // the row number.
        EXPECT_EQ(actual[i], c.flags[i]) << "case " << (&c - cases) << ", flag " << i;
      }
      // The texts stay as they were.
      EXPECT_EQ(conditions.ReplaceIfContains, c.ifContains);
      EXPECT_EQ(conditions.ReplaceIfAbsent, c.ifAbsent);
      EXPECT_EQ(conditions.DontReplaceIfContains, c.dontIfContains);
      EXPECT_EQ(conditions.DontReplaceIfAbsent, c.dontIfAbsent);
    }
  }
}

}  // namespace
}  // namespace textmason::test
