#pragma once

#include <string>
#include <string_view>

#include "engine/PatternFinder.h"

namespace textmason {

// Every occurrence of `pattern` in `text` replaced by `replacement`: left to right, never
// overlapping, the inserted text never searched again. With ignoreCase both texts compare by the
// code page's upper-case map, byte for byte; the bytes outside the occurrences keep their case.
// An empty pattern changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view pattern,
                       std::string_view replacement, bool ignoreCase);

// The same with a compiled pattern, appending the result to `out`. Returns how many occurrences
// it replaced.
size_t ReplaceAllInto(std::string& out, std::string_view text, const PatternFinder& finder,
                      std::string_view replacement);

// ReplaceAll on Unicode text, for XML node text: characters of the code page follow the same case
// rule, all others compare exactly. `replaced`, when given, receives how many occurrences it
// replaced.
std::u32string ReplaceAll(std::u32string_view text, std::u32string_view pattern,
                          std::u32string_view replacement, bool ignoreCase,
                          size_t* replaced = nullptr);

// A rule text with its line-break markers expanded, in any letter case: "[nw]" becomes CR LF,
// then "[nu]" becomes LF.
std::string ExpandMarkers(std::string_view text);

}  // namespace textmason
