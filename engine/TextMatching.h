#pragma once

#include "engine/Utf8Text.h"
#include "storage/ReplaceList.h"

namespace textmason {

// How rules and conditions match a text.
enum class TextMatching {
  CodePage,          // a string of Windows-1251 bytes, case by the code page's upper-case map
  Utf8,              // UTF-8 by units, case by Unicode's simple case folding
  Utf8CodePageCase,  // UTF-8 by units, case by the code page's rule (others compare as they are)
};

// What a list's files call for.
inline TextMatching MatchingOf(TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? TextMatching::Utf8 : TextMatching::CodePage;
}

// What Unicode text in memory (the clipboard's) calls for: its UTF-8, with the case rule of the
// list's encoding, so that characters the code page lacks pass through as they are.
inline TextMatching MatchingOfUnicodeText(TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? TextMatching::Utf8 : TextMatching::Utf8CodePageCase;
}

// The case rule of a UTF-8 matching.
inline CaseRule CaseRuleOf(TextMatching matching, bool ignoreCase) {
  if (!ignoreCase) return CaseRule::Exact;
  return matching == TextMatching::Utf8CodePageCase ? CaseRule::CodePageCase : CaseRule::Unicode;
}

}  // namespace textmason
