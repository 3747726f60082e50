/*
 * Decides whether a text may be corrected: the vetoes are tested first, then the requirements, and
 * the first one that fails ends the search.
 */
#include "engine/Conditions.h"

#include "engine/PatternFinder.h"
#include "engine/Utf8Text.h"

namespace textmason {

bool TextContains(std::string_view text, std::string_view part, TextMatching matching) {
  if (matching != TextMatching::CodePage) {
    return !part.empty() && ContainsUtf8(text, part, CaseRuleOf(matching, true));
  }
  return PatternFinder(part, true).Find(text, 0) != PatternFinder::npos;
}

bool ConditionsAllow(const ReplaceConditions& c, std::string_view text, TextMatching matching) {
  if (text.empty()) return false;
  const auto contains = [matching](std::string_view whole, std::string_view part) {
    return TextContains(whole, part, matching);
  };
  // Without the emptiness test, an empty ReplaceIfContains would refuse every text under a
  // matching other than CodePage, since TextContains finds an empty part nowhere there.
  const auto counts = [](bool on, std::string_view conditionText) {
    return on && !conditionText.empty();
  };
  if (c.DontReplaceOn) {
    if (counts(c.DontReplaceIfContainsOn, c.DontReplaceIfContains) &&
        contains(text, c.DontReplaceIfContains))
      return false;
    if (counts(c.DontReplaceIfAbsentOn, c.DontReplaceIfAbsent) &&
        !contains(text, c.DontReplaceIfAbsent))
      return false;
  }
  if (!c.ReplaceOn) return true;
  if (counts(c.ReplaceIfContainsOn, c.ReplaceIfContains) &&
      !contains(text, c.ReplaceIfContains))
    return false;
  // With "a" in ReplaceIfContains and "b" in ReplaceIfAbsent, both on, "ac" passes, "c" fails
  // above and "ab" fails here.
  if (counts(c.ReplaceIfAbsentOn, c.ReplaceIfAbsent) && contains(text, c.ReplaceIfAbsent))
    return false;
  return true;
}

}  // namespace textmason
