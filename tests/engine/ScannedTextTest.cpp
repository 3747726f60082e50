#include "engine/ScannedText.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FindAutomaton.h"
#include "platform/CodePage.h"
#include "tests/TestSupport.h"
#include "tests/engine/RandomPatterns.h"

namespace textmason::test {
namespace {

// Where a search from left to right finds the pattern in the text: the leftmost occurrence, then
// the leftmost that begins after it ends, and so on; every position is tried in turn.
std::vector<uint32_t> NaiveLeftmost(std::string_view folded, std::string_view pattern) {
  std::vector<uint32_t> begins;
  for (size_t i = 0; i + pattern.size() <= folded.size();) {
    if (folded.substr(i, pattern.size()) == pattern) {
      begins.push_back(static_cast<uint32_t>(i));
      i += pattern.size();
    } else {
      ++i;
    }
  }
  return begins;
}

// Every occurrence of every pattern, overlapping ones included.
size_t NaiveOccurrences(std::string_view folded, const std::vector<std::string>& patterns) {
  size_t count = 0;
  for (const std::string& pattern : patterns) {
    for (size_t i = 0; i + pattern.size() <= folded.size(); ++i) {
      if (folded.substr(i, pattern.size()) == pattern) ++count;
    }
  }
  return count;
}

struct ScanSetup {
  const char* name;
  std::string alphabet;  // of the patterns
  size_t patternCount;
  size_t longest;
  bool ignoreCase;
  bool otherByte;  // the texts also hold a byte that no pattern holds
};

// A scanned text against a plain search of its bytes: after it is assigned (read in parts side by
// side, where bytes no pattern holds are close before them, or in fewer), and after each of a
// series of replacements at the places a search finds, of bytes made of pieces of the patterns (so
// that a replacement completes occurrences across its edges, or makes the pattern it replaced
// again), with and without the states its bytes lead to from the start, a few places at once or
// many (which rebuilds the text), bytes put in front and dropped from the back.
TEST(ScannedTextTest, KnowsEveryOccurrenceThroughReplacements) {
  const ScanSetup setups[] = {
      {"two letters", "ab", 6, 4, false, true},
      {"no byte outside the patterns", "ab", 6, 9, false, false},
      {"Latin and Cyrillic letters in both cases", "aAbB\xE0\xC0\xE1\xC1\xB8\xA8", 40, 5, true,
       true},
      {"many patterns", "abcd", 300, 7, false, true},
  };
  for (const ScanSetup& setup : setups) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
      RandomWords random(seed);
      const std::set<std::string> distinct = random.DistinctPatterns(
          setup.alphabet, setup.patternCount, setup.longest, setup.ignoreCase);
      const std::vector<std::string> patterns(distinct.begin(), distinct.end());
      const std::vector<std::string_view> views(patterns.begin(), patterns.end());
      const FindAutomaton automaton(views, setup.ignoreCase);
      std::vector<uint32_t> sizes;
      for (const std::string& p : patterns) sizes.push_back(static_cast<uint32_t>(p.size()));
      ScannedText scanned(automaton, sizes);

      const std::string textBytes = setup.alphabet + (setup.otherByte ? " " : "");
      const auto piece = [&] {
        const std::string& p = patterns[random.Number(0, patterns.size() - 1)];
        const size_t from = random.Number(0, p.size());
        return p.substr(from, random.Number(0, p.size() - from));
      };
      std::string text = random.Word(textBytes, 0, 400);
      ASSERT_TRUE(scanned.Assign(text));
      for (int step = 0; step < 60; ++step) {
        const std::string folded = Folded(text, setup.ignoreCase);
        SCOPED_TRACE(testing::Message() << setup.name << ", seed " << seed << ", step " << step
                                        << ", text \"" << Escaped(text) << "\"");
        ASSERT_EQ(scanned.View(), text);
        ASSERT_EQ(scanned.EndState(), automaton.Run(text));
        ASSERT_EQ(scanned.Occurrences(), NaiveOccurrences(folded, patterns));
        std::vector<uint32_t> begins;
        for (uint32_t p = 0; p < patterns.size(); ++p) {
          scanned.Leftmost(p, begins);
          ASSERT_EQ(begins, NaiveLeftmost(folded, patterns[p])) << "pattern " << patterns[p];
        }
        scanned.Appeared().clear();

        const size_t kind = random.Number(0, 9);
        if (kind == 0) {
          const std::string front = piece() + random.Word(textBytes, 0, 2);
          scanned.Prepend(front);
          text.insert(0, front);
          continue;
        }
        if (kind == 1) {
          const size_t count = random.Number(0, text.size());
          scanned.DropBack(count);
          text.resize(text.size() - count);
          continue;
        }
        // A pattern that occurs, replaced where a search finds it, or at most a few of those.
        const uint32_t p = static_cast<uint32_t>(random.Number(0, patterns.size() - 1));
        scanned.Leftmost(p, begins);
        if (begins.empty()) continue;
        if (kind == 2) begins.resize(std::min<size_t>(begins.size(), 2));
        const std::string bytes = piece() + random.Word(setup.alphabet, 0, 1) + piece();
        std::vector<FindAutomaton::State> fromStart;
        if (random.Number(0, 1) == 0) {
          FindAutomaton::State state = FindAutomaton::kStart;
          for (char c : bytes) {
            state = automaton.Next(state, static_cast<unsigned char>(c));
            fromStart.push_back(state);
          }
        }
        scanned.Replace(begins, patterns[p].size(), bytes, fromStart);
        for (auto at = begins.rbegin(); at != begins.rend(); ++at) {
          text.replace(*at, patterns[p].size(), bytes);
        }
      }
    }
  }
}

}  // namespace
}  // namespace textmason::test
