/*
 * Checks that a rule pipeline fed in pieces writes the same bytes as its rules applied one after
 * another to the whole text. The text goes through Stream, which opens the pipeline on a string
 * sink, writes the pieces and finishes; the result is compared with NaiveApplyRules or with a
 * hand-written expectation. Most tests send several texts or cuttings through one pipeline, so
 * state left over from an earlier run shows up as a wrong result in a later one. The random inputs
 * come from fixed seeds, and the traces name the setup, seed or piece size that failed.
 */
#include "engine/ByteSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ApplyRules.h"
#include "platform/CodePage.h"
#include "storage/ReplaceList.h"
#include "tests/TestSupport.h"
#include "tests/engine/PlainReference.h"

namespace textmason::test {
namespace {

// Runs `text` through the pipeline cut into pieces of the given sizes (the last piece takes the
// rest), exactly as a file is read.
std::string Stream(RulePipeline& pipeline, std::string_view text,
                   const std::vector<size_t>& pieceSizes) {
  StringSink result;
  // Start ties the pipeline to the sink and gives the place to write to. Finish must come before
  // the result is read, because bytes that might begin an occurrence can only be settled once no
  // more text follows.
  ByteSink& head = pipeline.Start(result);
  size_t position = 0;
  for (size_t size : pieceSizes) {
    // Sizes may add up to more than the text: for 5 bytes and sizes 3, 7, 2 the pieces are 3, 2
    // and 0 bytes. The clamp also keeps position within the text, so substr does not throw.
    const size_t take = std::min(size, text.size() - position);
    head.Write(text.substr(position, take));
    position += take;
  }
  // When the sizes already cover the text this writes an empty piece, which must change nothing.
  head.Write(text.substr(position));
  head.Finish();
  return result.Text();
}

struct RandomSetup {
  const char* name;
  // Must not be empty, since letters are picked by an index from 0 to size - 1.
  std::string alphabet;
  size_t maxTextLength;
  // At least 2, the lower bound from which the ordinary piece sizes are drawn.
  size_t maxPiece;
};

// Random rule chains on texts over small alphabets, so that occurrences are dense and often cut
// by the pieces; the streamed result must equal the result of whole-text replacement.
TEST(RulePipelineTest, StreamingGivesTheWholeTextResultForAnyCutting) {
  const RandomSetup setups[] = {
      {"two letters", "ab", 200, 12},
      {"cases of Latin and Cyrillic a", "aA\xE0\xC0", 200, 12},
      {"long texts with line breaks", "ab\r\n", 3000, 700},
  };
  for (const RandomSetup& setup : setups) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
      // A new generator for each seed lets a failing combination be repeated from the seed in the
      // trace, without running those before it.
      std::mt19937 random(seed);
      const auto number = [&random](size_t low, size_t high) {
        return std::uniform_int_distribution<size_t>(low, high)(random);
      };
      const auto word = [&](size_t low, size_t high) {
        std::string s(number(low, high), ' ');
        for (char& c : s) c = setup.alphabet[number(0, setup.alphabet.size() - 1)];
        return s;
      };

      ReplaceList list;
      const size_t ruleCount = number(1, 4);
      for (size_t r = 0; r < ruleCount; ++r) {
        // A find has at least one byte, while a replacement may be empty and so delete. Five rules
        // in six are checked on average; the rest must be skipped by both sides of the comparison.
        list.Rules.push_back({word(1, 8), word(0, 4), "", number(0, 5) != 0});
      }
      const bool ignoreCase = number(0, 1) == 1;
      // Built once for all eight rounds, so every text after the first meets a pipeline that has
      // already been used.
      RulePipeline pipeline(list, ignoreCase);

      std::ostringstream rules;
      for (const ReplaceRule& rule : list.Rules) {
        rules << (rule.Checked ? " [x] " : " [ ] ") << Escaped(rule.Find) << " -> "
              << Escaped(rule.Replace);
      }
      SCOPED_TRACE(testing::Message() << setup.name << ", seed " << seed << ", ignore case "
                                      << ignoreCase << ", rules" << rules.str());

      for (int round = 0; round < 8; ++round) {
        const std::string text = word(0, setup.maxTextLength);
        const std::string expected = NaiveApplyRules(list, text, ignoreCase);
        std::vector<size_t> pieces;
        // Empty pieces leave total as it is, so the list can hold more entries than the text has
        // bytes. The last size may run past the end, which Stream cuts off.
        for (size_t total = 0; total < text.size();) {
          // Empty and one-byte pieces are frequent; the rest are of any size up to maxPiece.
          const size_t kind = number(0, 5);
          const size_t size = kind == 0 ? 0 : kind == 1 ? 1 : number(2, setup.maxPiece);
          pieces.push_back(size);
          total += size;
        }
        std::ostringstream cut;
        for (size_t size : pieces) cut << size << " ";
        SCOPED_TRACE(testing::Message() << "text \"" << Escaped(text) << "\" cut " << cut.str());
        ASSERT_EQ(Stream(pipeline, text, pieces), expected);
        // The whole-text call follows a streamed run on the same pipeline, so the two ways must
        // agree and must not disturb each other.
        ASSERT_EQ(pipeline.Apply(text), expected);
      }
    }
  }
}

// XPath rules gather what plain rules before them stream, or take whole what an XPath rule before
// them wrote; one pipeline serves one text after another, however each is cut.
TEST(RulePipelineTest, XPathRulesTakeTheTextOfTheRulesBeforeThem) {
  ReplaceList list;
  // In the first text, rule 1 turns both a's into b. Inside p the text then goes b, c, dd, e, f,
  // g, while q stays at b because the later rules that could change it look only at //p. Text
  // before the root does not stop the XPath rules, and text without any element passes through
  // them unchanged.
  list.Rules = {{"a", "b", "", true},      {"b", "c", "//p", true}, {"c", "dd", "//p", true},
                {"dd", "e", "", true},     {"e", "f", "//p", true}, {"f", "g", "//p", true}};
  RulePipeline pipeline(list, false);
  const struct {
    std::string text, expected;
  } cases[] = {
      {"<r><p>a</p><q>a</q></r>", "<r><p>g</p><q>b</q></r>"},
      {"a<r>\n<p>xax</p>\n</r>\n", "b<r>\n<p>xgx</p>\n</r>\n"},
      {"not XML: a c", "not XML: b c"},
  };
  // The empty list sends the whole text as one piece.
  for (const std::vector<size_t>& pieces :
       {std::vector<size_t>{}, std::vector<size_t>{1, 1, 1}, std::vector<size_t>{3, 7, 2, 9}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Stream(pipeline, c.text, pieces), c.expected);
    }
  }
}

// Pieces far larger than the stage's own buffers, with long stretches that hold no occurrence.
TEST(RulePipelineTest, StreamsLargeTextsWithSparseAndDenseOccurrences) {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 600 * 1024) {
    const size_t gap = std::uniform_int_distribution<size_t>(0, 40000)(random);
    text.append(gap, '.');
    // The second spelling is found only because this test ignores case.
    text += random() % 2 ? "abc" : "ABc";
    if (random() % 3 == 0) text.append(3000, 'c');  // dense for the second rule
  }
  ReplaceList list;
  // The third rule finds only what the first one wrote: abc becomes xyzxyz, and taking out zx
  // leaves xyyz. The second halves each run of 3000 c's to 1500.
  list.Rules = {{"abc", "xyzxyz", "", true}, {"cc", "c", "", true}, {"zx", "", "", true}};
  const std::string expected = NaiveApplyRules(list, text, true);
  // Makes sure the rules change the text, as otherwise a pipeline that only copies would pass.
  ASSERT_NE(expected, text);
  RulePipeline pipeline(list, true);
  // The first size exceeds the text, so the division below gives no pieces and Stream writes
  // everything at once. The others include sizes just beside a power of two, and 3 bytes, which
  // cuts many occurrences of abc.
  for (size_t piece : {size_t{1} << 20, size_t{256} * 1024, size_t{70000}, size_t{16384},
                       size_t{16383}, size_t{4097}, size_t{3}}) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece << " bytes");
    EXPECT_EQ(Stream(pipeline, text, std::vector<size_t>(text.size() / piece, piece)), expected);
  }
}

ReplaceRule Rule(std::string find, std::string replace) {
  return {std::move(find), std::move(replace), "", true};
}

// Small letters only, which the conversion to capitals in HostileShapes relies on.
std::string RandomLetters(std::mt19937& random, size_t size) {
  std::string text(size, ' ');
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  return text;
}

struct ShapeCase {
  const char* name;
  std::vector<ReplaceRule> rules;
  std::string text;
};

// Lists and texts of the shapes that cost a run of rules the most, small: finds that are prefixes
// of each other, finds everywhere, finds that share a long prefix, finds longer than the text.
std::vector<ShapeCase> HostileShapes() {
  std::mt19937 random(11);
  std::vector<ShapeCase> shapes;

  ShapeCase prefixes{"finds that are prefixes of each other, over runs of their letter", {}, ""};
  // In this order the first rule takes every a, so the 299 longer finds have nothing left to
  // match.
  prefixes.rules.push_back(Rule("a", "b"));
  for (size_t k = 2; k <= 300; ++k) prefixes.rules.push_back(Rule(std::string(k, 'a'), "c"));
  // The text passes 6000 bytes with the run of 109 letters: 109 * 112 / 2 = 6104, spaces included.
  for (size_t run = 1; prefixes.text.size() < 6000; run = run % 350 + 1)
    prefixes.text += std::string(run, 'a') + ' ';
  shapes.push_back(prefixes);
  // The same rules the other way round: each longer one takes what the shorter ones would.
  std::reverse(prefixes.rules.begin(), prefixes.rules.end());
  // Now a run of 109 letters goes to the find of 109 and becomes a single c; only the run of one
  // letter is left for the rule that writes b.
  prefixes.name = "the longest of those finds first";
  shapes.push_back(prefixes);

  ShapeCase oneLetter{"rules that keep runs of a letter, over nothing but that letter", {},
                      std::string(5000, 'A')};
  // The finds of 1, 2 and 3 letters write 2, 3 and 1, so when case is ignored 5000 letters become
  // 10000, 15000 and then 5000 again. With exact case the capitals match nothing.
  for (size_t k = 1; k <= 40; ++k)
    oneLetter.rules.push_back(Rule(std::string(k, 'a'), std::string(k % 3 + 1, 'a')));
  shapes.push_back(oneLetter);

  ShapeCase everywhere{"every pair of letters, over random letters", {},
                       RandomLetters(random, 20000)};
  for (char x = 'a'; x <= 'z'; ++x) {
    // A later rule may undo an earlier one: ab becomes ba, which the rule for ba turns back into
    // ab.
    for (char y = 'a'; y <= 'z'; ++y) everywhere.rules.push_back(Rule({x, y}, {y, x}));
  }
  shapes.push_back(everywhere);

  const std::string prefix = RandomLetters(random, 64);
  ShapeCase sharedPrefix{"finds that share a long prefix", {}, ""};
  for (int i = 0; i < 1000; ++i)
    sharedPrefix.rules.push_back(Rule(prefix + std::to_string(1000 + i), std::to_string(i)));
  while (sharedPrefix.text.size() < 30000) {
    // The finds end in 1000 to 1999 and the text in 1000 to 2499, so about a third of the places
    // match the whole prefix and fail only in the digits.
    sharedPrefix.text += prefix + std::to_string(1000 + random() % 1500);
    if (random() % 2 == 0) sharedPrefix.text += '-';
  }
  shapes.push_back(sharedPrefix);

  const std::string longFind = RandomLetters(random, 70000);
  // The ten x's become y's, the long find cannot fit, and the last rule turns them back, so the
  // expected result equals the text.
  shapes.push_back({"a find far longer than the text",
                    {Rule("x", "y"), Rule(std::string(200000, 'y'), "z"), Rule("y", "x")},
                    "xxxxxxxxxx"});
  std::string upper = longFind;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  // The copy without its first letter is a near miss of 69999 bytes. The copy in capitals counts
  // only when case is ignored. The last rule then works on the <found> that the second one wrote.
  shapes.push_back({"a long find among plain rules, found across pieces",
                    {Rule("#", "%"), Rule(longFind, "<found>"), Rule("found", "seen")},
                    "#" + longFind + longFind.substr(1) + "#" + upper + longFind + "#"});
  return shapes;
}

TEST(RulePipelineTest, HostileShapesGiveTheResultOfTheRulesOneByOne) {
  for (const ShapeCase& shape : HostileShapes()) {
    SCOPED_TRACE(shape.name);
    ReplaceList list;
    list.Rules = shape.rules;
    for (bool ignoreCase : {true, false}) {
      const std::string expected = NaiveApplyRules(list, shape.text, ignoreCase);
      RulePipeline pipeline(list, ignoreCase);
      for (size_t piece : {size_t{1} << 20, size_t{4097}, size_t{700}, size_t{7}}) {
        SCOPED_TRACE(testing::Message() << "ignore case " << ignoreCase << ", pieces of " << piece);
        const std::vector<size_t> pieces(shape.text.size() / piece, piece);
        EXPECT_EQ(Stream(pipeline, shape.text, pieces), expected);
      }
    }
  }
}

struct RulesCase {
  const char* name;
  std::vector<ReplaceRule> rules;
  bool ignoreCase;
  std::string text, expected;
};

TEST(ApplyRulesTest, RunsTheCheckedRulesInOrder) {
  // Two rows differ only in rule order: ab becomes bb and then cc, but with the rules swapped it
  // becomes ac and then bc. The row with NUL bytes gives its lengths, because a string built from
  // a plain pointer would end at the first NUL.
  const RulesCase cases[] = {
      {"order matters", {{"a", "b", "", true}, {"b", "c", "", true}}, false, "ab", "cc"},
      {"reverse order", {{"b", "c", "", true}, {"a", "b", "", true}}, false, "ab", "bc"},
      {"unchecked rules are skipped",
       {{"a", "1", "", false}, {"b", "2", "", true}, {"c", "3", "", false}},
       false,
       "abc",
       "a2c"},
      {"no checked rule", {{"a", "1", "", false}}, true, "abc", "abc"},
      {"no rules at all", {}, true, "abc", "abc"},
      {"empty find changes nothing", {{"", "X", "", true}}, true, "abc", "abc"},
      {"case choice off", {{"ABC", "x", "", true}}, false, "abc ABC", "abc x"},
      {"case choice on", {{"ABC", "x", "", true}}, true, "abc ABC", "x x"},
      {"markers in find and replace",
       {{"a[NW]b", "[nu]", "", true}},
       true,
       "a\r\nb a\nb",
       "\n a\nb"},
      {"LF marker also matches inside CR LF",
       {{"[nu]", "[nw]", "", true}},
       true,
       "a\r\nb",
       "a\r\r\nb"},
      {"CR LF marker misses lone LF", {{"[nw]", "|", "", true}}, true, "a\nb", "a\nb"},
      {"empty replacement deletes", {{"-", "", "", true}}, true, "a-b-c", "abc"},
      {"bracketed text is literal", {{"[t]", "[T]", "", true}}, true, "[t]", "[T]"},
      {"NUL bytes stream like any byte",
       {{std::string("\0a", 2), "b", "", true}},
       true,
       std::string("\0A\0a", 4),
       "bb"},
  };
  for (const RulesCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReplaceList list;
    list.Rules = c.rules;
    EXPECT_EQ(ApplyRules(list, c.text, c.ignoreCase), c.expected);
    // The same through a pipeline fed one byte at a time.
    RulePipeline pipeline(list, c.ignoreCase);
    EXPECT_EQ(Stream(pipeline, c.text, std::vector<size_t>(c.text.size(), 1)), c.expected);
  }
}

// An unchecked rule and an empty find both count as no rule. Comparing addresses shows that the
// caller's own sink is handed back, with no stage in between.
TEST(ApplyRulesTest, PipelineWithoutRulesWritesStraightToTheSink) {
  ReplaceList list;
  list.Rules = {{"a", "b", "", false}, {"", "b", "", true}};
  RulePipeline pipeline(list, true);
  StringSink sink;
  EXPECT_EQ(&pipeline.Start(sink), &sink);
}

}  // namespace
}  // namespace textmason::test
