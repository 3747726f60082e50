/*
 * Builds each result in a separate output string, copying the stretches between hits and putting
 * the replacement in place of each hit. Byte texts are searched through a PatternFinder, Unicode
 * texts by a direct comparison at each position. Marker expansion is two byte replacements, the
 * second run on the first's result.
 */
#include "engine/ReplaceAll.h"

#include "platform/CodePage.h"

namespace textmason {

size_t ReplaceAllInto(std::string& out, std::string_view text, const PatternFinder& finder,
                      std::string_view replacement) {
  size_t position = 0;
  size_t replaced = 0;
  for (size_t hit; (hit = finder.Find(text, position)) != PatternFinder::npos; ++replaced) {
    out.append(text.substr(position, hit - position));
    out.append(replacement);
    position = hit + finder.Size();
  }
  // With no hit, position is still 0 and the whole text is copied.
  out.append(text.substr(position));
  return replaced;
}

std::string ReplaceAll(std::string_view text, std::string_view pattern,
                       std::string_view replacement, bool ignoreCase) {
  if (text.empty() || pattern.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  ReplaceAllInto(out, text, PatternFinder(pattern, ignoreCase), replacement);
  return out;
}

std::u32string ReplaceAll(std::u32string_view text, std::u32string_view pattern,
                          std::u32string_view replacement, bool ignoreCase, size_t* replaced) {
  // Set before the early return, so the caller gets 0 there too.
  if (replaced) *replaced = 0;
  // An empty pattern would match without moving `i`, and the loop would never end.
  if (text.empty() || pattern.empty()) return std::u32string(text);
  const auto fold = [ignoreCase](char32_t c) { return ignoreCase ? FoldCase(c) : c; };
  std::u32string foldedPattern(pattern);
  for (char32_t& c : foldedPattern) c = fold(c);

  std::u32string out;
  size_t position = 0;
  // Adding to `i` avoids the unsigned wrap of a subtraction when the pattern is longer than the
  // text.
  for (size_t i = 0; i + pattern.size() <= text.size();) {
    size_t k = 0;
    while (k < pattern.size() && fold(text[i + k]) == foldedPattern[k]) ++k;
    if (k < pattern.size()) {
      ++i;
      continue;
    }
    out.append(text.substr(position, i - position));
    out.append(replacement);
    i += pattern.size();
    position = i;
    if (replaced) ++*replaced;
  }
  out.append(text.substr(position));
  return out;
}

std::string ExpandMarkers(std::string_view text) {
  // Most rule texts hold no marker; a long list is compiled much faster without the two searches.
  if (text.find('[') == std::string_view::npos) return std::string(text);
  return ReplaceAll(ReplaceAll(text, "[nw]", "\r\n", true), "[nu]", "\n", true);
}

}  // namespace textmason
