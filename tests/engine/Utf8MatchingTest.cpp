/*
 * Checks rules on UTF-8 text, where case is matched by whole characters and bytes that form no
 * character match only themselves. One table of cases is run through ApplyRules, through an
 * independent reference, and through Utf8RuleRun with the text cut at every size. Agreement with
 * the table is what lets the reference judge the random rules that follow. The remaining tests
 * cover very long finds, chains of rules, the code page's case rule, XPath rules and condition
 * texts, which must all follow the same matching.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ApplyRules.h"
#include "engine/Conditions.h"
#include "engine/ReplaceAll.h"
#include "engine/Utf8RuleRun.h"
#include "engine/Utf8Text.h"
#include "storage/ReplaceList.h"
#include "tests/engine/Utf8Reference.h"

namespace textmason::test {
namespace {

using reference::ReferenceReplace;

ReplaceList Utf8List(const std::vector<std::pair<std::string, std::string>>& rules) {
  ReplaceList list;
  // The encoding has to be set on the list, since ApplyRules gets no other sign here that the
  // bytes are UTF-8. The rules are checked and have no XPath; a test that needs one sets it
  // afterwards.
  list.Encoding = TextEncoding::Utf8;
  for (const auto& [find, replace] : rules) list.Rules.push_back({find, replace, "", true});
  return list;
}

struct Utf8Case {
  // Becomes part of the test's name in GoogleTest, so it must be unique in the table and hold only
  // letters and digits.
  const char* name;
  std::string find, replace, text;
  bool ignoreCase;
  std::string expected;
};

// u8"" literals are char8_t; the rules and texts are bytes.
std::string U8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

const std::vector<Utf8Case>& Utf8Cases() {
  // A find may begin or end with part of a character, but it matches only bytes that stand alone:
  // a\xD0 is not found in aп, although п begins with \xD0, and is found before an exclamation
  // mark. Some literals are split, as in "\xBF" "abc", because a hex escape would otherwise
  // swallow the letters a to f after it.
  static const std::vector<Utf8Case> cases = {
      {"AsciiLettersInAnyCase", "world", "X", "Hello WORLD, hello World, worlds", true,
       "Hello X, hello X, Xs"},
      {"AsciiExactCase", "world", "X", "WORLD world", false, "WORLD X"},
      {"LongAsciiTextFoldedEightAtATime", "needle", "pin",
       "HAYSTACK HAYSTACK HAYSTACK NEEDLE haystack haystack NeEdLe!", true,
       "HAYSTACK HAYSTACK HAYSTACK pin haystack haystack pin!"},
      {"LatinWithAccents", U8(u8"école"), "X", U8(u8"ÉCOLE école Ecole ÉcOlE"), true,
       U8(u8"X X Ecole X")},
      {"LatinAccentsExact", U8(u8"é"), "e", U8(u8"éÉ"), false, U8(u8"eÉ")},
      {"Cyrillic", U8(u8"привет"), U8(u8"здравствуйте"), U8(u8"ПРИВЕТ, Привет, привет!"), true,
       U8(u8"здравствуйте, здравствуйте, здравствуйте!")},
      {"CyrillicYo", U8(u8"ё"), U8(u8"е"), U8(u8"ЁЛКА ёлка"), true, U8(u8"еЛКА елка")},
      {"CyrillicExact", U8(u8"П"), "P", U8(u8"Пп"), false, U8(u8"Pп")},
      {"GreekWithFinalSigma", U8(u8"οδος"), "X", U8(u8"ΟΔΟΣ οδος οδοσ Οδός"), true,
       U8(u8"X X X Οδός")},
      {"GreekSigmaFindMatchesFinalSigma", U8(u8"Σ"), "s", U8(u8"σςΣ"), true, "sss"},
      {"Armenian", U8(u8"բարեւ"), "X", U8(u8"ԲԱՐԵՒ Բարեւ"), true, "X X"},
      {"GeorgianMtavruliAndMkhedruli", U8(u8"აბგ"), "X", U8(u8"ᲐᲑᲒ აბგ"), true, "X X"},
      {"CherokeeBothCases", U8(u8"Ꭰ"), "X", U8(u8"ꭰᎠ"), true, "XX"},
      {"CherokeeSmallLetters", U8(u8"ᏸ"), "X", U8(u8"Ᏸᏸ"), true, "XX"},
      {"KelvinSignMatchesK", "k", "X", U8(u8"\u212A k K"), true, "X X X"},
      {"KMatchesKelvinSign", U8(u8"\u212Aelvin"), "X", U8(u8"kelvin KELVIN \u212Aelvin"), true,
       "X X X"},
      {"CapitalSharpS", U8(u8"straße"), "X", U8(u8"STRAẞE Straße"), true, "X X"},
      {"CapitalSharpSFind", U8(u8"ẞ"), "ss", U8(u8"ßẞ"), true, "ssss"},
      {"LongS", "s", "z", U8(u8"ſ s S"), true, "z z z"},
      {"AngstromSign", U8(u8"å"), "a", U8(u8"\u212B Å å"), true, "a a a"},
      {"OhmSign", U8(u8"ω"), "o", U8(u8"\u2126 Ω ω"), true, "o o o"},
      {"DotlessAndDottedIAreLettersOfTheirOwn", "i", "X", U8(u8"ı İ i I"), true,
       U8(u8"ı İ X X")},
      {"LettersOfFourBytes", U8(u8"𐐨"), "X", U8(u8"𐐀𐐨"), true, "XX"},
      {"Emoji", U8(u8"😀"), ":)", U8(u8"a😀b"), true, "a:)b"},
      {"ChineseHasNoCase", U8(u8"你好"), "hi", U8(u8"你好, 你好"), true, "hi, hi"},
      {"FindEndingInsideACharacter", "a\xD0", "X", U8(u8"aп a\xD0!"), true, U8(u8"aп X!")},
      {"FindBeginningInsideACharacter", "\xBF", "X", U8(u8"п\xBF"), true, U8(u8"пX")},
      {"FindOfAContinuationByteAfterAnInvalidLead", "\xBF", "X", "\xC0\xBF", true, "\xC0X"},
      {"TailOfACharacterFoundNowhere", "\xB5x", "X", U8(u8"еx"), true, U8(u8"еx")},
      {"InvalidBytesMatchOnlyThemselves", "\xFF", "X", "a\xFF\xFE\xFF", true, "aX\xFEX"},
      {"InvalidBytesKeptAroundAMatch", "b", "X", "\xC3(b\xED\xA0\x80" "B\xF5", true,
       "\xC3(X\xED\xA0\x80X\xF5"},
      {"CutShortSequenceIsBytes", "\xE2\x84", "X", "\xE2\x84" "K\xE2\x84\xAA", true,
       "XK\xE2\x84\xAA"},
      {"CutShortSequenceBeforeKelvinSign", "k", "X", "\xE2\x84\xE2\x84\xAA", true, "\xE2\x84X"},
      {"ByteOrderMarkKept", "a", "X", "\xEF\xBB\xBF" "abc", true, "\xEF\xBB\xBF" "Xbc"},
      {"ByteOrderMarkNotPartOfAFindThatFollows", "abc", "", "\xEF\xBB\xBF" "ABC", true,
       "\xEF\xBB\xBF"},
      {"LineBreakMarkers", "a[nu]b[nw]c", "x", "A\nB\r\nC a\nb\nc", true, "x a\nb\nc"},
      {"ReplacementWithCharactersOfOtherLengths", "x", U8(u8"\u212Aſ"), "axa", true,
       U8(u8"a\u212Aſa")},
      {"ReplacementNeverSearchedAgain", "a", "aa", "aAa", true, "aaaaaa"},
      {"LeftmostOccurrencesDoNotOverlap", "aa", "b", "AAAAA", true, "bbA"},
  };
  return cases;
}

class Utf8CaseTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8CaseTest, GivesTheExpectedText) {
  const Utf8Case& c = GetParam();
  // The table's finds go in with their line break markers, which ApplyRules expands itself.
  EXPECT_EQ(ApplyRules(Utf8List({{c.find, c.replace}}), c.text, c.ignoreCase), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Utf8Matching, Utf8CaseTest, testing::ValuesIn(Utf8Cases()),
                         [](const testing::TestParamInfo<Utf8Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(Utf8Matching, TableAgreesWithTheReference) {
  for (const Utf8Case& c : Utf8Cases()) {
    if (c.find.find('[') != std::string::npos) continue;  // the reference has no markers
    // A reference that disagreed with the hand-written results could not serve as the measure for
    // random rules.
    EXPECT_EQ(ReferenceReplace(c.text, c.find, c.replace, c.ignoreCase), c.expected) << c.name;
  }
}

// Feeds the text to a run in pieces of one size, the last one shorter if need be. The size must
// not be 0, or the loop would not advance. Reset comes first because callers use one run for many
// texts, and Finish adds whatever the run still held back. An empty text gets no Write at all.
std::string StreamUtf8(Utf8RuleRun& run, std::string_view text, size_t piece) {
  std::string result;
  run.Reset();
  for (size_t at = 0; at < text.size(); at += piece) run.Write(text.substr(at, piece), result);
  run.Finish(result);
  return result;
}

// Texts cut at every byte: blocks of every size from four bytes and pieces of every size, so that
// every character of every case is cut at every one of its bytes, by pieces and by blocks.
TEST(Utf8Matching, TextsInPiecesGiveTheWholeTextsResult) {
  for (const Utf8Case& c : Utf8Cases()) {
    // Three copies make matches possible across the seams, so the expected text is worked out anew
    // instead of repeating the table's: AAAAA gives bbA, but fifteen A's give seven b's and one A.
    const std::string text = c.text + c.text + c.text;
    // The run takes plain rules, so the markers are expanded here. Replacements go in as they are,
    // since no row has a marker in one.
    const std::vector<PlainRule> rules = {{ExpandMarkers(c.find), c.replace}};
    const CaseRule rule = c.ignoreCase ? CaseRule::Unicode : CaseRule::Exact;
    const std::string whole = ReplaceAllUtf8(text, rules[0].find, c.replace, rule);
    // Four bytes is the length of the longest UTF-8 character, so the smallest block can still
    // hold any character whole.
    for (size_t block = 4; block <= 12; ++block) {
      // One run serves every piece size, so what an earlier text left in it must be gone after
      // Reset.
      Utf8RuleRun run(rules, rule, block);
      for (size_t piece = 1; piece <= text.size(); ++piece) {
        ASSERT_EQ(StreamUtf8(run, text, piece), whole)
            << c.name << ", block " << block << ", piece " << piece;
      }
    }
  }
}

class Utf8Random {
 public:
  explicit Utf8Random(unsigned seed) : engine_(seed) {}
  size_t Number(size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high)(engine_);
  }
  // Units of several lengths that fold alike, others that do not, and invalid bytes.
  std::string Text(size_t low, size_t high) {
    // Entries can join up: \xD0 followed by \xBF gives the same bytes as the entry \xD0\xBF.
    // Whether a byte stands alone is therefore known only from its neighbours, which is what the
    // matching has to get right across cuts.
    static const std::vector<std::string> alphabet = {
        "k",          "K",      "\xE2\x84\xAA", "s",    "S",    "\xC5\xBF", "\xC3\x9F",
        "\xE1\xBA\x9E", "\xD0\xBF", "\xD0\x9F",  "a",    "\xCF\x82", "\xCF\x83", "\xCE\xA3",
        "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xD0", "\xBF", "\xE2\x84", "\xFF", "\n"};
    std::string text;
    // The bounds count entries of the alphabet, not bytes; an entry has one to four bytes. The
    // number is drawn once, before the loop.
    for (size_t n = Number(low, high); n > 0; --n) text += alphabet[Number(0, alphabet.size() - 1)];
    return text;
  }

 private:
  std::mt19937 engine_;
};

// Utf8Random rules and texts against the reference, whole and in pieces through small blocks.
TEST(Utf8Matching, RandomRulesAgreeWithTheReference) {
  Utf8Random random(20261217);
  for (int round = 0; round < 400; ++round) {
    std::vector<PlainRule> rules;
    for (size_t n = random.Number(1, 4); n > 0; --n) {
      // The find has at least one entry, while the replacement may be empty. Braces evaluate from
      // left to right, so the find is drawn first and the sequence of random numbers stays the
      // same.
      rules.push_back({random.Text(1, 3), random.Text(0, 3)});
    }
    // Case is ignored in about three rounds of four.
    const bool ignoreCase = random.Number(0, 3) != 0;
    // Some texts are long enough for the search to probe many places at once.
    const std::string text = round % 20 == 0 ? random.Text(500, 3000) : random.Text(0, 40);
    std::string expected = text;
    for (const PlainRule& rule : rules) {
      // Each rule searches the complete output of the one before it, which the run has to match
      // while it sees only blocks.
      expected = ReferenceReplace(expected, rule.find, rule.replacement, ignoreCase);
    }
    const CaseRule caseRule = ignoreCase ? CaseRule::Unicode : CaseRule::Exact;
    Utf8RuleRun run(rules, caseRule, random.Number(4, 24));
    ASSERT_EQ(StreamUtf8(run, text, random.Number(1, 9)), expected) << "round " << round;
    ReplaceList list;
    list.Encoding = TextEncoding::Utf8;
    // The alphabet holds no square bracket, so no find or replacement can be taken for a marker
    // and both paths work with the same rules.
    for (const PlainRule& rule : rules) list.Rules.push_back({rule.find, rule.replacement, "", true});
    ASSERT_EQ(ApplyRules(list, text, ignoreCase), expected) << "round " << round;
  }
}

// A find so long that the rule keeps back every place where it could begin, not only those that
// begin it, still gives the whole text's result, in blocks shorter than the find.
TEST(Utf8Matching, LongFindsInSmallBlocks) {
  std::string find;
  // Each turn adds 2 + 3 bytes, so this text has 1500 bytes. The find built below from the other
  // case forms has only 900, so a match is longer than the find itself.
  for (int i = 0; i < 300; ++i) find += U8(u8"ф\u212A");
  // The first copy is one match. The pair after it and the first 299 pairs of the next copy make
  // the second, which leaves that copy's last pair over. The closing 100 bytes are 20 whole pairs,
  // too few to match.
  const std::string text = "x" + find + U8(u8"ФK") + find + find.substr(0, 100);
  std::string upper;
  for (int i = 0; i < 300; ++i) upper += U8(u8"Фk");
  const std::vector<PlainRule> rules = {{upper, "!"}, {"x", "y"}};
  const std::string whole = ReplaceAllUtf8(
      ReplaceAllUtf8(text, upper, "!", CaseRule::Unicode), "x", "y", CaseRule::Unicode);
  // Fixes the result by hand before the run is tried, so an error shared by the whole-text search
  // and the run would still show.
  ASSERT_EQ(whole, "y!!" + U8(u8"ф\u212A") + find.substr(0, 100));
  ASSERT_EQ(whole, ReferenceReplace(ReferenceReplace(text, upper, "!", true), "x", "y", true));
  for (size_t block : {size_t{4}, size_t{100}, size_t{1000}}) {
    Utf8RuleRun run(rules, CaseRule::Unicode, block);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{333}}) {
      EXPECT_EQ(StreamUtf8(run, text, piece), whole) << block << " " << piece;
    }
  }
}

TEST(Utf8Matching, ManyRulesInTurn) {
  // Each rule depends on the one before: кот becomes пёс, then dog, which DOG finds, and the Greek
  // word written for it ends in a final sigma that the last find spells with the ordinary one.
  const ReplaceList list = Utf8List({{U8(u8"кот"), U8(u8"пёс")},
                                     {U8(u8"пёс"), "dog"},
                                     {"DOG", U8(u8"Ἀχιλλεύς")},
                                     {U8(u8"ἀχιλλεύσ"), "!"}});
  EXPECT_EQ(ApplyRules(list, U8(u8"Кот, КОТ и кот."), true), "!, ! и !.");
}

TEST(Utf8Matching, ClipboardTextWithTheCodePagesCaseRule) {
  // The code page's case rule folds what the code page holds, and leaves the rest as it is.
  const ReplaceList list = Utf8List({{U8(u8"я"), "ja"}, {U8(u8"é"), "e"}, {"a", "A"}});
  // Under the code page's rule я matches in both cases, but é matches only itself, so É stays. The
  // last rule also reaches the a that the first one wrote, which turns ja into jA.
  EXPECT_EQ(ApplyRules(list, U8(u8"Я я é É ₽ 你 😀 a"), true, TextMatching::Utf8CodePageCase),
            U8(u8"jA jA e É ₽ 你 😀 A"));
  // With the Unicode rule the same list finds É as well.
  EXPECT_EQ(ApplyRules(list, U8(u8"Я я é É"), true, TextMatching::Utf8), "jA jA e e");
}

struct Utf8XPathCase {
  std::string document, query, find, replace, expected;
};

// XPath rules of a UTF-8 list work on the document's own UTF-8 text; every byte they do not
// replace stays as it was.
TEST(Utf8Matching, XPathRulesMatchTheDocumentsOwnText) {
  // An attribute changes only when the query selects it: //b leaves x alone, while //b/@n leaves
  // the element text alone. References such as &amp; and &#x4F60; keep their spelling beside a
  // replacement, and a byte from inside a character is not found here either.
  const std::vector<Utf8XPathCase> cases = {
      {U8(u8"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a><b x=\"ПРИВЕТ\">ПРИВЕТ, Привет</b>"
          u8"<c>привет</c></a>"),
       "//b", U8(u8"привет"), "hi",
       U8(u8"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a><b x=\"ПРИВЕТ\">hi, hi</b>"
          u8"<c>привет</c></a>")},
      {"\xEF\xBB\xBF" + U8(u8"<a><b>Straße STRAẞE</b></a>"), "//b", U8(u8"straße"), "X",
       "\xEF\xBB\xBF<a><b>X X</b></a>"},
      {U8(u8"<a><b>п</b></a>"), "//b", "\xBF", "X", U8(u8"<a><b>п</b></a>")},
      {U8(u8"<a><b n=\"ΟΔΟΣ\"/><b>οδος</b></a>"), "//b/@n", U8(u8"οδος"), U8(u8"δρόμος"),
       U8(u8"<a><b n=\"δρόμος\"/><b>οδος</b></a>")},
      {U8(u8"<a><b>&amp; Kelvin — \u212Aelvin</b></a>"), "//b", "kelvin", "K",
       U8(u8"<a><b>&amp; K — K</b></a>")},
      {U8(u8"<a><b>&#x4F60;好 Ab</b></a>"), "//b", "ab", U8(u8"你"),
       U8(u8"<a><b>&#x4F60;好 你</b></a>")},
  };
  for (const Utf8XPathCase& c : cases) {
    ReplaceList list = Utf8List({{c.find, c.replace}});
    // An XPath turns the plain rule from Utf8List into one that works only on what the query
    // selects.
    list.Rules[0].XPath = c.query;
    EXPECT_EQ(ApplyRules(list, c.document, true), c.expected) << c.document;
  }
}

struct ConditionCase {
  std::string text, part;
  bool contains;
};

TEST(Utf8Matching, ConditionTextsMatchByUnits) {
  // The byte \xD0 begins п, but as a text of its own it is found only where it stands alone, as
  // before the exclamation mark. An accent is part of its letter, so é does not contain e.
  const std::vector<ConditionCase> cases = {
      {U8(u8"ПРИВЕТ мир"), U8(u8"привет"), true},
      {U8(u8"Straße"), U8(u8"STRAẞE"), true},
      {U8(u8"\u212Aelvin"), "kelvin", true},
      {U8(u8"пример"), "\xD0", false},
      {"\xD0!", "\xD0", true},
      {U8(u8"é"), "e", false},
      {"line one\r\nline two", "one\r\nLINE", true},
      {"", "a", false},
  };
  for (const ConditionCase& c : cases) {
    EXPECT_EQ(TextContains(c.text, c.part, TextMatching::Utf8), c.contains) << c.text;
    ReplaceConditions conditions;
    conditions.ReplaceIfContains = c.part;
    // The flags are derived after the text is set and before ConditionsAllow reads the conditions.
    // With this as the only condition, the answer must equal that of the direct search.
    conditions.DeriveConditionFlags();
    EXPECT_EQ(ConditionsAllow(conditions, c.text, TextMatching::Utf8), c.contains) << c.text;
  }
}

}  // namespace
}  // namespace textmason::test
