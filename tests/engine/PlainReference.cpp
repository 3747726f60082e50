/*
 * Replaces text byte by byte with no search structure, so that results can be checked against code
 * simple enough to verify by reading.
 */
#include "tests/engine/PlainReference.h"

#include <cstdint>

#include "platform/CodePage.h"

namespace textmason::test {

std::string NaiveReplaceAll(std::string_view text, std::string_view pattern,
                            std::string_view replacement, bool ignoreCase) {
  // An empty pattern would match everywhere without moving i, and the loop would never end.
  if (pattern.empty()) return std::string(text);
  const auto same = [ignoreCase](char a, char b) {
    if (!ignoreCase) return a == b;
    return UpperCase(static_cast<uint8_t>(a)) == UpperCase(static_cast<uint8_t>(b));
  };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool match = i + pattern.size() <= text.size();
    for (size_t k = 0; match && k < pattern.size(); ++k) match = same(text[i + k], pattern[k]);
    if (match) {
      out += replacement;
      // Matches never overlap, and replacements are not searched again: "aa" to "b" turns "aaa"
      // into "ba".
      i += pattern.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Queries and conditions are not consulted.
std::string NaiveApplyRules(const ReplaceList& list, std::string text, bool ignoreCase) {
  for (const ReplaceRule& rule : list.Rules) {
    if (rule.Checked) text = NaiveReplaceAll(text, rule.Find, rule.Replace, ignoreCase);
  }
  return text;
}

}  // namespace textmason::test
