#pragma once
// The plainest possible replacement, to compare the engine against.

#include <string>
#include <string_view>

#include "storage/ReplaceList.h"

namespace textmason::test {

// Replaces every occurrence of `pattern` in code-page text, trying every position in turn.
std::string NaiveReplaceAll(std::string_view text, std::string_view pattern,
                            std::string_view replacement, bool ignoreCase);
// Applies the checked rules of `list` one after another, each over the whole text.
std::string NaiveApplyRules(const ReplaceList& list, std::string text, bool ignoreCase);

}  // namespace textmason::test
