#include "engine/FindAutomaton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "tests/TestSupport.h"
#include "tests/engine/RandomPatterns.h"

namespace textmason::test {
namespace {

struct AutomatonSetup {
  const char* name;
  std::string alphabet;  // of the patterns; the texts have some bytes more
  size_t patternCount;
  size_t longest;
  bool ignoreCase;
};

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// The automaton's state after every byte of random texts against what it must stand for, found
// naively: the patterns that end there, the longest suffix that begins a pattern, whether a
// pattern may run across the end, and from where the state is read again. Lists are large enough to
// have states beyond the complete transition rows, which take a state's children and suffixes;
// texts hold bytes that no pattern holds, which lead back to the start from any state.
TEST(FindAutomatonTest, StatesTellWhatEndsAndBeginsWhereTheTextEnds) {
  const AutomatonSetup setups[] = {
      {"a few letters", "abc", 40, 6, false},
      {"nearly every byte, many patterns", AllBytes().substr(1), 6000, 8, false},
      {"every byte, no byte outside the patterns", AllBytes(), 6000, 8, false},
      {"Latin and Cyrillic letters in both cases", "aAbB\xE0\xC0\xE1\xC1\xB8\xA8", 3000, 9, true},
  };
  for (const AutomatonSetup& setup : setups) {
    RandomWords random(5);
    const std::set<std::string> distinct = random.DistinctPatterns(
        setup.alphabet, setup.patternCount, setup.longest, setup.ignoreCase);
    std::vector<std::string> patterns(distinct.begin(), distinct.end());
    std::shuffle(patterns.begin(), patterns.end(), random.Engine());  // the automaton sorts them
    const std::vector<std::string_view> views(patterns.begin(), patterns.end());
    const FindAutomaton automaton(views, setup.ignoreCase);

    std::set<std::string> prefixes;  // of some pattern, the patterns themselves among them
    for (const std::string& p : patterns) {
      for (size_t k = 1; k <= p.size(); ++k) prefixes.insert(p.substr(0, k));
    }
    // Patterns between random bytes, some of which no pattern holds.
    const std::string textBytes = setup.alphabet + std::string("\0\x01 .\xFF", 5);
    std::string text;
    while (text.size() < 3000) {
      text += random.Number(0, 1) == 0 ? patterns[random.Number(0, patterns.size() - 1)]
                                       : random.Word(textBytes, 1, 4);
    }
    const std::string folded = Folded(text, setup.ignoreCase);
    FindAutomaton::State state = FindAutomaton::kStart;
    for (size_t end = 1; end <= text.size(); ++end) {
      SCOPED_TRACE(testing::Message()
                   << setup.name << ", after \"" << Escaped(text.substr(0, end)) << "\"");
      state = automaton.Next(state, static_cast<unsigned char>(text[end - 1]));
      std::multiset<std::string> ending;
      size_t depth = 0;
      bool closed = true;
      for (size_t k = 1; k <= std::min(end, setup.longest); ++k) {
        const std::string suffix = folded.substr(end - k, k);
        if (distinct.count(suffix) != 0) ending.insert(suffix);
        if (prefixes.count(suffix) != 0) depth = k;
        const auto longer = prefixes.upper_bound(suffix);
        if (longer != prefixes.end() && longer->starts_with(suffix)) closed = false;
      }
      std::multiset<std::string> reported;
      automaton.ForEachPattern(state,
                               [&](uint32_t pattern) { reported.insert(patterns[pattern]); });
      ASSERT_EQ(reported, ending);
      ASSERT_EQ(FindAutomaton::Reports(state), !ending.empty());
      ASSERT_EQ(automaton.Depth(state), depth);
      ASSERT_EQ(automaton.Closed(state), closed);
      ASSERT_EQ(automaton.Run(std::string_view(text).substr(end - depth, depth)), state);
      const size_t exactFrom = automaton.ExactFrom(text, end);
      ASSERT_EQ(automaton.Run(std::string_view(text).substr(exactFrom, end - exactFrom)), state);
    }
  }
}

}  // namespace
}  // namespace textmason::test
