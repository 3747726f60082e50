#include "engine/PlainRuleRun.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ApplyRules.h"
#include "engine/ReplaceAll.h"
#include "storage/ReplaceList.h"
#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

// The reference: every rule in turn over the whole text, by plain ReplaceAll calls.
std::string ReplaceAllInTurn(const std::vector<PlainRule>& rules, std::string text,
                             bool ignoreCase) {
  for (const PlainRule& rule : rules)
    text = ReplaceAll(text, rule.find, rule.replacement, ignoreCase);
  return text;
}

// The text written into the run in pieces of the given sizes (the last takes the rest).
std::string Stream(PlainRuleRun& run, std::string_view text,
                   const std::vector<size_t>& pieceSizes) {
  std::string result;
  run.Reset();
  size_t position = 0;
  for (size_t size : pieceSizes) {
    const size_t take = std::min(size, text.size() - position);
    run.Write(text.substr(position, take), result);
    position += take;
  }
  run.Write(text.substr(position), result);
  run.Finish(result);
  return result;
}

class Random {
 public:
  explicit Random(unsigned seed) : engine_(seed) {}
  size_t Number(size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high)(engine_);
  }
  bool OneIn(size_t n) { return Number(1, n) == 1; }
  std::string Word(std::string_view alphabet, size_t low, size_t high) {
    std::string word(Number(low, high), ' ');
    for (char& c : word) c = alphabet[Number(0, alphabet.size() - 1)];
    return word;
  }

 private:
  std::mt19937 engine_;
};

struct FeedingSetup {
  const char* name;
  std::string alphabet;
  size_t ruleCount;  // rules that can match; as many again never match
  size_t maxFind;
  size_t maxText;
};

// A list whose rules feed each other: many a replacement holds a later rule's find whole, or
// begins with the end of one or ends with the start of one, so that a replacement makes an
// occurrence that crosses its own edges. Between them are rules whose find never occurs (it
// holds a byte the texts never have) and repeated finds.
std::vector<PlainRule> FeedingRules(Random& random, const FeedingSetup& setup) {
  std::vector<std::string> finds;
  for (size_t i = 0; i < setup.ruleCount; ++i) {
    finds.push_back(random.Word(setup.alphabet, 1, setup.maxFind));
  }
  std::vector<PlainRule> rules;
  for (size_t i = 0; i < setup.ruleCount; ++i) {
    const std::string& later = finds[std::min(setup.ruleCount - 1, i + random.Number(1, 3))];
    const size_t split = random.Number(0, later.size());
    std::string replacement;
    switch (random.Number(0, 4)) {
      case 0:
        replacement = random.Word(setup.alphabet, 0, 2) + later + random.Word(setup.alphabet, 0, 2);
        break;
      case 1:
        replacement = later.substr(split) + random.Word(setup.alphabet, 0, 2);
        break;
      case 2:
        replacement = random.Word(setup.alphabet, 0, 2) + later.substr(0, split);
        break;
      case 3:
        replacement = "";
        break;
      default:
        replacement = random.Word(setup.alphabet, 0, 3);
    }
    const std::string& find = random.OneIn(8) && i > 0 ? finds[random.Number(0, i - 1)] : finds[i];
    rules.push_back({find, replacement});
    rules.push_back({random.Word(setup.alphabet, 0, 2) + "#" + find, later});
  }
  return rules;
}

// Text with the finds of the list sown into it, so that most rules have work to do.
std::string TextFor(Random& random, const std::vector<PlainRule>& rules,
                    const FeedingSetup& setup) {
  std::string text;
  const size_t length = random.Number(0, setup.maxText);
  while (text.size() < length) {
    if (random.OneIn(3)) {
      const PlainRule& rule = rules[random.Number(0, rules.size() - 1)];
      if (rule.find.find('#') == std::string::npos) text += rule.find;
    } else {
      text += random.Word(setup.alphabet, 1, 6);
    }
  }
  return text;
}

std::vector<size_t> RandomPieces(Random& random, size_t total, size_t maxPiece) {
  std::vector<size_t> pieces;
  for (size_t sum = 0; sum < total;) {
    const size_t kind = random.Number(0, 5);
    const size_t size = kind == 0 ? 0 : kind == 1 ? 1 : random.Number(2, maxPiece);
    pieces.push_back(size);
    sum += size;
  }
  return pieces;
}

std::string Described(const std::vector<PlainRule>& rules) {
  std::ostringstream out;
  for (const PlainRule& rule : rules) {
    out << " " << Escaped(rule.find) << " -> " << Escaped(rule.replacement);
  }
  return out.str();
}

// The runs against the rules one by one, on lists where rules feed each other, with blocks from
// one byte on (so that finds and replacements cross block ends), skipping rules by the scan or
// letting every rule search, with and without case.
TEST(PlainRuleRunTest, GivesTheResultOfTheRulesOneByOne) {
  const FeedingSetup setups[] = {
      {"two letters", "ab", 6, 4, 300},
      {"cases of Latin and Cyrillic letters", "aAb\xE0\xC0\xB8\xA8", 12, 5, 400},
      {"line breaks", "ab\r\n", 10, 6, 600},
      {"many rules", "abcd", 120, 6, 800},
  };
  for (const FeedingSetup& setup : setups) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      Random random(seed);
      const std::vector<PlainRule> rules = FeedingRules(random, setup);
      const bool ignoreCase = random.OneIn(2);
      RuleRunLimits limits;
      limits.blockSize = random.OneIn(4) ? random.Number(100, 2000) : random.Number(1, 40);
      limits.cutSearch = random.Number(0, 3) * random.Number(0, 20);
      limits.scanFrom = random.OneIn(2) ? 0 : 100000;
      PlainRuleRun run(rules, ignoreCase, limits);
      SCOPED_TRACE(testing::Message()
                   << setup.name << ", seed " << seed << ", ignore case " << ignoreCase
                   << ", block " << limits.blockSize << ", cut search " << limits.cutSearch
                   << ", scan " << (limits.scanFrom == 0) << ", rules" << Described(rules));
      for (int round = 0; round < 4; ++round) {
        const std::string text = TextFor(random, rules, setup);
        const std::string expected = ReplaceAllInTurn(rules, text, ignoreCase);
        const std::vector<size_t> pieces = RandomPieces(random, text.size(), 3 * setup.maxFind);
        SCOPED_TRACE(testing::Message() << "text \"" << Escaped(text) << "\"");
        ASSERT_EQ(Stream(run, text, pieces), expected);
        ASSERT_EQ(Stream(run, text, {}), expected);
      }
    }
  }
}

// A text run in chunks on several threads gives the result and the count of one runner: chunks
// from one byte on end inside finds and replacements, so that rules hold bytes back at a chunk's
// end and the next chunk runs again in order; the chunks take over from the run in order after
// any number of bytes, or never; pieces of any size, and a text of one chunk.
TEST(PlainRuleRunTest, ChunksOnThreadsGiveTheResultOfOneRunner) {
  const FeedingSetup setups[] = {
      {"two letters", "ab", 6, 4, 600},
      {"line breaks", "ab\r\n", 10, 6, 900},
      {"many rules", "abcd", 120, 6, 1200},
  };
  for (const FeedingSetup& setup : setups) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
      Random random(seed);
      const std::vector<PlainRule> rules = FeedingRules(random, setup);
      const bool ignoreCase = random.OneIn(2);
      RuleRunLimits limits;
      limits.blockSize = random.Number(1, 60);
      limits.cutSearch = random.Number(0, 20);
      limits.scanFrom = random.OneIn(2) ? 0 : 100000;
      PlainRuleRun oneRunner(rules, ignoreCase, limits);
      limits.threads = random.Number(2, 3);
      limits.measureFrom = random.OneIn(2) ? 0 : random.Number(1, 200);
      limits.measureBytes = random.Number(0, 50);
      limits.parallelCost = random.OneIn(6) ? 1e300 : 0;
      limits.chunkSize = random.OneIn(3) ? random.Number(1, 8) : random.Number(9, 300);
      PlainRuleRun chunks(rules, ignoreCase, limits);
      SCOPED_TRACE(testing::Message()
                   << setup.name << ", seed " << seed << ", ignore case " << ignoreCase
                   << ", block " << limits.blockSize << ", cut search " << limits.cutSearch
                   << ", scan " << (limits.scanFrom == 0) << ", threads " << limits.threads
                   << ", measure " << limits.measureFrom << "+" << limits.measureBytes
                   << ", cost " << limits.parallelCost
                   << ", chunk " << limits.chunkSize << ", rules" << Described(rules));
      for (int round = 0; round < 4; ++round) {
        const std::string text = TextFor(random, rules, setup);
        const std::string expected = ReplaceAllInTurn(rules, text, ignoreCase);
        const std::vector<size_t> pieces = RandomPieces(random, text.size(), 3 * setup.maxFind);
        SCOPED_TRACE(testing::Message() << "text \"" << Escaped(text) << "\"");
        ASSERT_EQ(Stream(oneRunner, text, {}), expected);
        ASSERT_EQ(Stream(chunks, text, pieces), expected);
        ASSERT_EQ(chunks.Replacements(), oneRunner.Replacements());
        ASSERT_EQ(Stream(chunks, text, {}), expected);
        ASSERT_EQ(chunks.Replacements(), oneRunner.Replacements());
      }
    }
  }
}

// A text abandoned while its chunks are at work leaves nothing behind for the next.
TEST(PlainRuleRunTest, ResetForgetsChunksAtWork) {
  const std::vector<PlainRule> rules = {{"ab", "X"}, {"Xc", "Y"}};
  PlainRuleRun run(rules, false,
                   {.blockSize = 2,
                    .cutSearch = 0,
                    .scanFrom = 0,
                    .threads = 2,
                    .measureFrom = 0,
                    .measureBytes = 0,
                    .parallelCost = 0,
                    .chunkSize = 3});
  std::string abandoned;
  for (int i = 0; i < 50; ++i) run.Write("zzabcza", abandoned);
  EXPECT_EQ(Stream(run, "bc", {}), "bc");
  EXPECT_EQ(run.Replacements(), 0u);
  EXPECT_EQ(Stream(run, std::string(40, 'z') + "abc" + std::string(40, 'z'), {1, 30, 2, 5}),
            std::string(40, 'z') + "Y" + std::string(40, 'z'));
  EXPECT_EQ(run.Replacements(), 2u);
}

// Rules held back at the end of one block take up their bytes in front of the next, where earlier
// rules' replacements and later rules' finds meet them.
TEST(PlainRuleRunTest, HeldBackBytesMeetTheNextBlock) {
  struct Case {
    const char* name;
    std::vector<PlainRule> rules;
    std::string text;
  };
  const Case cases[] = {
      {"a find across every cut", {{"ab", "X"}}, "abababababab"},
      {"pairs never overlap", {{"aa", "b"}}, "aaaaaaaaaaaaaaaaaaaaa"},
      {"a replacement completes a later find across a cut",
       {{"x", "a"}, {"ab", "["}, {"[b", "!"}},
       "xbxbbxbxbbxb"},
      {"a deletion joins a later find across a cut", {{"-", ""}, {"abc", "X"}}, "a-b-c-ab-c-a-bc"},
      {"the held back bytes are found by an earlier rule's find too",
       {{"cd", "a"}, {"abc", "d"}, {"dd", "e"}},
       "abcabcdabcdcdabcab"},
      {"a replacement at the end is not searched again by its rule", {{"ab", "a"}}, "abbbbbbbbb"},
  };
  for (const Case& c : cases) {
    const std::string expected = ReplaceAllInTurn(c.rules, c.text, false);
    for (size_t block = 1; block <= 6; ++block) {
      for (size_t scanFrom : {size_t{0}, size_t{100}}) {
        SCOPED_TRACE(testing::Message()
                     << c.name << ", blocks of " << block << ", scan from " << scanFrom);
        PlainRuleRun run(c.rules, false,
                         {.blockSize = block, .cutSearch = 0, .scanFrom = scanFrom});
        EXPECT_EQ(Stream(run, c.text, std::vector<size_t>(c.text.size(), 1)), expected);
        EXPECT_EQ(Stream(run, c.text, {}), expected);
      }
    }
  }
}

// Several rules of one find: each after the first has work only where the find occurs again,
// made by a rule between them or by a replacement of its own. Finds that agree in many first bytes,
// or differ only in letter case, must be told apart or taken as one exactly.
TEST(PlainRuleRunTest, RulesOfOneFindFindWhatIsMadeAgain) {
  struct Case {
    const char* name;
    std::vector<PlainRule> rules;
    std::string text;
  };
  const Case cases[] = {
      {"a rule between makes the find again",
       {{"ab", "X"}, {"X", "ab"}, {"ab", "Y"}, {"ab", "Z"}},
       "ab ab xab Xb"},
      {"a replacement makes its own find again", {{"ab", "b"}, {"ab", "c"}}, "aab aaab b ab"},
      {"the find made again among occurrences of others",
       {{"ab", "X"}, {"cd", "ab"}, {"ab", "Y"}, {"cd", "Z"}},
       "abcdab cdcd abab"},
      {"one letter found, made and found again",
       {{"a", "b"}, {"a", "c"}, {"b", "a"}, {"a", "d"}, {"a", "e"}},
       "aaba ab b"},
      {"finds that agree in their first eight bytes",
       {{"abcdefghij", "1"},
        {"abcdefgh", "2"},
        {"abcdefghi", "3"},
        {"1", "abcdefgh"},
        {"abcdefgh", "4"}},
       "abcdefghijabcdefghiabcdefgh abcdefghi"},
      {"one find in two letter cases, Latin and Cyrillic",
       {{"abc\xE0\xE1", "X"}, {"X", "ABC\xC0\xC1"}, {"aBc\xC0\xE1", "Y"}, {"\xC0\xE1", "Z"}},
       "abc\xE0\xE1 ABC\xC0\xC1 abc\xC0"},
  };
  for (const Case& c : cases) {
    for (bool ignoreCase : {true, false}) {
      const std::string expected = ReplaceAllInTurn(c.rules, c.text, ignoreCase);
      for (size_t block = 1; block <= 8; ++block) {
        SCOPED_TRACE(testing::Message()
                     << c.name << ", ignore case " << ignoreCase << ", blocks of " << block);
        PlainRuleRun run(c.rules, ignoreCase, {.blockSize = block, .cutSearch = 0, .scanFrom = 0});
        EXPECT_EQ(Stream(run, c.text, std::vector<size_t>(c.text.size(), 1)), expected);
        EXPECT_EQ(Stream(run, c.text, {}), expected);
      }
    }
  }
}

// A run abandoned after an error leaves nothing behind for the next text.
TEST(PlainRuleRunTest, ResetForgetsAnUnfinishedText) {
  const std::vector<PlainRule> rules = {{"ab", "X"}, {"Xc", "Y"}};
  PlainRuleRun run(rules, false, {.blockSize = 2, .cutSearch = 0, .scanFrom = 0});
  std::string abandoned;
  run.Write("zzzzzza", abandoned);
  EXPECT_EQ(Stream(run, "bc", {}), "bc");
}

// A million rules, a thousand of which can match: words replaced by words as long, which other
// rules may find again. The finds of the others hold a digit, which neither the text nor any
// replacement has, so they can never occur and the reference need only run the thousand.
TEST(PlainRuleRunTest, AMillionRulesRun) {
  constexpr size_t kRules = 1'000'000;
  Random random(11);
  std::vector<PlainRule> rules;
  std::vector<PlainRule> live;
  rules.reserve(kRules);
  for (size_t i = 0; i < kRules; ++i) {
    if (i % 1000 == 0) {
      std::string find = random.Word("abcdefgh", 2, 4);
      const size_t size = find.size();
      rules.push_back({std::move(find), random.Word("abcdefgh", size, size)});
      live.push_back(rules.back());
    } else {
      rules.push_back({random.Word("abcdefgh", 0, 3) + std::to_string(i), "abc"});
    }
  }
  std::string text;
  while (text.size() < 20000)
    text += random.Word("abcdefgh", 1, 6) + (random.OneIn(9) ? "\n" : " ");
  const std::string expected = ReplaceAllInTurn(live, text, true);
  ASSERT_NE(expected, text);
  PlainRuleRun run(rules, true, {.blockSize = 4096, .cutSearch = 256});
  EXPECT_EQ(Stream(run, text, std::vector<size_t>(text.size() / 3000, 3000)), expected);
  PlainRuleRun chunks(rules, true,
                      {.blockSize = 4096,
                       .cutSearch = 256,
                       .threads = 2,
                       .measureFrom = 3000,
                       .measureBytes = 0,
                       .parallelCost = 0,
                       .chunkSize = 5000});
  EXPECT_EQ(Stream(chunks, text, std::vector<size_t>(text.size() / 3000, 3000)), expected);
}

// Tens of thousands of steps, plain runs between XPath rules, pass the text on in a loop.
TEST(PlainRuleRunTest, ManyStepsPassTheTextOn) {
  ReplaceList list;
  for (int i = 0; i < 30000; ++i) {
    list.Rules.push_back({"a", "b", "//r/@v", true});
    list.Rules.push_back({"b", "a", "", true});
  }
  const std::string text = "<r v=\"a\">a</r>";
  EXPECT_EQ(ApplyRules(list, text, true), "<r v=\"a\">a</r>");
  list.Rules.push_back({"a", "c", "//r/@v", true});
  EXPECT_EQ(ApplyRules(list, text, true), "<r v=\"c\">a</r>");
}

}  // namespace
}  // namespace textmason::test
