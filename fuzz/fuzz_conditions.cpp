// Conditions: ConditionsAllow with fuzzed flags, condition texts and a text, compared with a
// reference written from the rules: an empty text is never allowed; in the "don't replace" group
// (when on) a counting "contains" text that is found, or a counting "absent" text that is missing,
// vetoes; in the "replace" group (when on) every counting condition must hold. A condition counts
// when its flag is on and its text is not empty. Containment ignores case through the code page's
// upper-case map, byte for byte, NUL bytes included. TextContains is checked against the same
// naive search.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/Conditions.h"
#include "fuzz/FuzzText.h"
#include "storage/ReplaceList.h"

namespace {

// Naive search of the upper-cased part at every position of the upper-cased text.
bool NaiveContains(std::string_view text, std::string_view part) {
  const std::string t = fuzz::UpperCased(text);
  const std::string p = fuzz::UpperCased(part);
  for (size_t i = 0; i + p.size() <= t.size(); ++i) {
    if (t.compare(i, p.size(), p) == 0) return true;
  }
  return false;
}

bool ReferenceAllow(const textmason::ReplaceConditions& c, std::string_view text) {
  if (text.empty()) return false;
  const bool dontIfContains = c.DontReplaceIfContainsOn && !c.DontReplaceIfContains.empty();
  const bool dontIfAbsent = c.DontReplaceIfAbsentOn && !c.DontReplaceIfAbsent.empty();
  const bool ifContains = c.ReplaceIfContainsOn && !c.ReplaceIfContains.empty();
  const bool ifAbsent = c.ReplaceIfAbsentOn && !c.ReplaceIfAbsent.empty();
  if (c.DontReplaceOn) {
    if (dontIfContains && NaiveContains(text, c.DontReplaceIfContains)) return false;
    if (dontIfAbsent && !NaiveContains(text, c.DontReplaceIfAbsent)) return false;
  }
  if (c.ReplaceOn) {
    if (ifContains && !NaiveContains(text, c.ReplaceIfContains)) return false;
    if (ifAbsent && NaiveContains(text, c.ReplaceIfAbsent)) return false;
  }
  return true;
}

// Pieces that make matches likely: Latin and Cyrillic letters in both cases (with ё/Ё, ѓ/Ѓ and
// µ, which has no upper case in the code page), line breaks, NUL and 0x98.
constexpr std::string_view kTokens[] = {
    "a",    "A",    "b",    "B",    "error", "ERROR", "<html", "\r\n", "\n",   " ",
    "\xE0", "\xC0", "\xB8", "\xA8", "\x83",  "\x81",  "\xB5",  "\x98", std::string_view("\0", 1),
};

std::string MakeText(FuzzedDataProvider& in, size_t maxTokens) {
  return fuzz::MakeText(in, kTokens, maxTokens, 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  textmason::ReplaceConditions c;
  c.ReplaceOn = in.ConsumeBool();
  c.ReplaceIfContainsOn = in.ConsumeBool();
  c.ReplaceIfAbsentOn = in.ConsumeBool();
  c.DontReplaceOn = in.ConsumeBool();
  c.DontReplaceIfContainsOn = in.ConsumeBool();
  c.DontReplaceIfAbsentOn = in.ConsumeBool();
  c.ReplaceIfContains = MakeText(in, 4);
  c.ReplaceIfAbsent = MakeText(in, 4);
  c.DontReplaceIfContains = MakeText(in, 4);
  c.DontReplaceIfAbsent = MakeText(in, 4);
  const std::string text = MakeText(in, 300);

  if (textmason::ConditionsAllow(c, text) != ReferenceAllow(c, text)) __builtin_trap();

  for (const std::string* part : {&c.ReplaceIfContains, &c.ReplaceIfAbsent,
                                  &c.DontReplaceIfContains, &c.DontReplaceIfAbsent}) {
    if (part->empty()) continue;  // TextContains is only asked about non-empty texts
    if (textmason::TextContains(text, *part) != NaiveContains(text, *part)) __builtin_trap();
  }
  return 0;
}
