#pragma once
// Random patterns and texts for the tests that hold the search against a naive one.

#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace textmason::test {

// A text as the search compares it: in upper case when case is ignored.
inline std::string Folded(std::string_view text, bool ignoreCase) {
  std::string folded(text);
  if (ignoreCase) {
    for (char& c : folded) c = static_cast<char>(UpperCase(static_cast<uint8_t>(c)));
  }
  return folded;
}

// Numbers, words and patterns from one seeded generator, so that a failing case comes again.
class RandomWords {
 public:
  explicit RandomWords(unsigned seed) : engine_(seed) {}

  std::mt19937& Engine() { return engine_; }
  size_t Number(size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high)(engine_);
  }
  // `low` to `high` bytes of `alphabet`.
  std::string Word(std::string_view alphabet, size_t low, size_t high) {
    std::string word(Number(low, high), ' ');
    for (char& c : word) c = alphabet[Number(0, alphabet.size() - 1)];
    return word;
  }
  // `count` distinct patterns of 1 to `longest` bytes of `alphabet`, folded.
  std::set<std::string> DistinctPatterns(std::string_view alphabet, size_t count, size_t longest,
                                         bool ignoreCase) {
    std::set<std::string> patterns;
    while (patterns.size() < count) patterns.insert(Folded(Word(alphabet, 1, longest), ignoreCase));
    return patterns;
  }

 private:
  std::mt19937 engine_;
};

}  // namespace textmason::test
