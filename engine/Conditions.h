#pragma once

#include <string_view>

#include "engine/TextMatching.h"
#include "storage/ReplaceList.h"

namespace textmason {

// True when `part` occurs in `text`, always ignoring case.
bool TextContains(std::string_view text, std::string_view part,
                  TextMatching matching = TextMatching::CodePage);

// True when the conditions allow `text` to be corrected. An empty text never is; a veto of the
// "don't replace" group wins; every condition that counts in the "replace" group must hold. A
// condition counts when it and its group are on and its text is not empty.
// The condition texts and `text` match as `matching` says.
bool ConditionsAllow(const ReplaceConditions& conditions, std::string_view text,
                     TextMatching matching = TextMatching::CodePage);

}  // namespace textmason
