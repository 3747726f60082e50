#include "engine/Conditions.h"

#include "engine/PatternFinder.h"

namespace textmason {

bool TextContains(std::string_view text, std::string_view part) {
  return PatternFinder(part, true).Find(text, 0) != PatternFinder::npos;
}

bool ConditionsAllow(const ReplaceConditions& c, std::string_view text) {
  if (text.empty()) return false;
  const auto counts = [](bool on, std::string_view conditionText) {
    return on && !conditionText.empty();
  };
  if (c.DontReplaceOn) {
    if (counts(c.DontReplaceIfContainsOn, c.DontReplaceIfContains) &&
        TextContains(text, c.DontReplaceIfContains))
      return false;
    if (counts(c.DontReplaceIfAbsentOn, c.DontReplaceIfAbsent) &&
        !TextContains(text, c.DontReplaceIfAbsent))
      return false;
  }
  if (!c.ReplaceOn) return true;
  if (counts(c.ReplaceIfContainsOn, c.ReplaceIfContains) &&
      !TextContains(text, c.ReplaceIfContains))
    return false;
  if (counts(c.ReplaceIfAbsentOn, c.ReplaceIfAbsent) && TextContains(text, c.ReplaceIfAbsent))
    return false;
  return true;
}

}  // namespace textmason
