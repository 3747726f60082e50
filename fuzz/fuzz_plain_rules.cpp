// Plain rules: up to sixteen rules (texts built from letters of both cases, Cyrillic, line breaks,
// NUL and the markers "[nw]"/"[nu]" in any case, or raw bytes), a case choice and a text are run
// through a RulePipeline, the text written in pieces cut at fuzzed places, and through a run of
// plain rules that cuts it into blocks of fuzzed sizes (from one byte), skipping the rules whose
// find the scan of a block does not see or letting every rule search.
// The result must equal a naive whole-text reference: markers expanded ("[nw]" to CR LF, then
// "[nu]" to LF, ignoring case), then each checked rule in order replacing left to right without
// overlap, comparing bytes through the code page's upper-case map when case is ignored; and it
// must equal the rules applied one by one with ReplaceAll. The same pipeline must give the same
// after an abandoned run, and ApplyRules and ExpandMarkers must agree with the reference too.
// PatternFinder::Find is compared with a naive search at fuzzed offsets and at every occurrence.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ApplyRules.h"
#include "engine/PatternFinder.h"
#include "engine/PlainRuleRun.h"
#include "engine/ByteSink.h"
#include "engine/ReplaceAll.h"
#include "fuzz/FuzzText.h"
#include "storage/ReplaceList.h"

namespace {

// --- Reference ---------------------------------------------------------------------------------

std::string Comparable(std::string_view text, bool ignoreCase) {
  return ignoreCase ? fuzz::UpperCased(text) : std::string(text);
}

// Whether `pattern` occurs at `at` in `text` (both already in comparable form).
bool OccursAt(const std::string& text, const std::string& pattern, size_t at) {
  return at + pattern.size() <= text.size() && text.compare(at, pattern.size(), pattern) == 0;
}

std::string NaiveReplaceAll(std::string_view text, std::string_view pattern,
                            std::string_view replacement, bool ignoreCase) {
  if (pattern.empty()) return std::string(text);
  const std::string t = Comparable(text, ignoreCase);
  const std::string p = Comparable(pattern, ignoreCase);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (OccursAt(t, p, i)) {
      out += replacement;
      i += p.size();
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

std::string NaiveExpandMarkers(std::string_view text) {
  return NaiveReplaceAll(NaiveReplaceAll(text, "[nw]", "\r\n", true), "[nu]", "\n", true);
}

std::string NaiveApplyRules(const textmason::ReplaceList& list, std::string_view text,
                            bool ignoreCase) {
  std::string result(text);
  for (const textmason::ReplaceRule& rule : list.Rules) {
    if (!rule.Checked) continue;
    result = NaiveReplaceAll(result, NaiveExpandMarkers(rule.Find),
                             NaiveExpandMarkers(rule.Replace), ignoreCase);
  }
  return result;
}

// The start of every occurrence of `pattern` in `text`, overlapping ones included.
std::vector<size_t> NaiveOccurrences(std::string_view text, std::string_view pattern,
                                     bool ignoreCase) {
  std::vector<size_t> starts;
  if (pattern.empty()) return starts;
  const std::string t = Comparable(text, ignoreCase);
  const std::string p = Comparable(pattern, ignoreCase);
  for (size_t i = 0; i < t.size(); ++i) {
    if (OccursAt(t, p, i)) starts.push_back(i);
  }
  return starts;
}

// The first of `starts` at or after `from`, or npos.
size_t FirstFrom(const std::vector<size_t>& starts, size_t from) {
  for (size_t start : starts) {
    if (start >= from) return start;
  }
  return textmason::PatternFinder::npos;
}

// The rules one by one with ReplaceAll, the engine's replacement for a single rule.
std::string ReplaceAllInTurn(const textmason::ReplaceList& list, std::string text,
                             bool ignoreCase) {
  for (const textmason::ReplaceRule& rule : list.Rules) {
    if (!rule.Checked) continue;
    text = textmason::ReplaceAll(text, textmason::ExpandMarkers(rule.Find),
                                 textmason::ExpandMarkers(rule.Replace), ignoreCase);
  }
  return text;
}

// The checked rules through one run of plain rules with the given limits, as a file streams
// through it, after an abandoned text.
std::string RunPlainRules(const textmason::ReplaceList& list,
                          const std::vector<std::string_view>& pieces, bool ignoreCase,
                          const textmason::RuleRunLimits& limits) {
  std::vector<textmason::PlainRule> rules;
  for (const textmason::ReplaceRule& rule : list.Rules) {
    std::string find = textmason::ExpandMarkers(rule.Find);
    if (rule.Checked && !find.empty()) {
      rules.push_back({std::move(find), textmason::ExpandMarkers(rule.Replace)});
    }
  }
  textmason::PlainRuleRun run(rules, ignoreCase, limits);
  std::string result;
  for (std::string_view piece : pieces) run.Write(piece, result);
  run.Reset();
  result.clear();
  for (std::string_view piece : pieces) run.Write(piece, result);
  run.Finish(result);
  return result;
}

// --- Input -------------------------------------------------------------------------------------

// Pieces that make matches likely: ASCII and Cyrillic letters in both cases (ё/Ё, ѓ/Ѓ, and µ,
// which has no upper case in the code page), line breaks, NUL, 0x98, and markers in several cases.
constexpr std::string_view kTokens[] = {
    "a",
    "b",
    "A",
    "B",
    "ab",
    "[nw]",
    "[NW]",
    "[Nw]",
    "[nu]",
    "[nU]",
    "[NU]",
    "[n",
    "w]",
    "u]",
    "[",
    "\r",
    "\n",
    "\r\n",
    " ",
    "[t]",
    "\xE0",
    "\xC0",
    "\xFF",
    "\xDF",
    "\xB8",
    "\xA8",
    "\x83",
    "\x81",
    "\xB5",
    "\x98",
    std::string_view("\0", 1),
};

std::string MakeText(FuzzedDataProvider& in, size_t maxTokens) {
  return fuzz::MakeText(in, kTokens, maxTokens, 6);
}

// The text to correct: tokens, raw bytes, or a short text repeated to reach past the vector
// widths of the search and the sizes at which a stage passes its output on (16 and 64 KB).
std::string MakeSubject(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return MakeText(in, 400);
    case 1:
      return in.ConsumeRandomLengthString(4096);
    default: {
      const std::string unit = MakeText(in, 12);
      const size_t times = in.ConsumeIntegralInRange<size_t>(0, 3000);
      std::string text;
      for (size_t i = 0; i < times && text.size() < 32768; ++i) text += unit;
      return text;
    }
  }
}

// The text cut at fuzzed places into pieces (empty ones included) that join up to it.
std::vector<std::string_view> Cut(FuzzedDataProvider& in, std::string_view text) {
  std::vector<std::string_view> pieces;
  const size_t cuts = in.ConsumeIntegralInRange<size_t>(0, 24);
  size_t position = 0;
  for (size_t i = 0; i < cuts; ++i) {
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, text.size() - position);
    pieces.push_back(text.substr(position, length));
    position += length;
  }
  pieces.push_back(text.substr(position));
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool ignoreCase = in.ConsumeBool();
  textmason::ReplaceList list;
  textmason::RuleRunLimits limits;
  limits.blockSize = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(1, 64)
                                      : in.ConsumeIntegralInRange<size_t>(65, 65536);
  limits.cutSearch = in.ConsumeIntegralInRange<size_t>(0, 8);
  limits.scanFrom = in.ConsumeBool() ? 0 : 64;
  const size_t ruleCount = in.ConsumeIntegralInRange<size_t>(0, 16);
  for (size_t i = 0; i < ruleCount; ++i) {
    textmason::ReplaceRule rule;
    rule.Checked = in.ConsumeIntegralInRange<int>(0, 3) != 0;
    rule.Find = MakeText(in, 6);
    rule.Replace = MakeText(in, 6);
    list.Rules.push_back(std::move(rule));
  }
  const std::string text = MakeSubject(in);
  const std::vector<std::string_view> pieces = Cut(in, text);

  for (const textmason::ReplaceRule& rule : list.Rules) {
    if (textmason::ExpandMarkers(rule.Find) != NaiveExpandMarkers(rule.Find)) __builtin_trap();
  }

  const std::string expected = NaiveApplyRules(list, text, ignoreCase);
  if (ReplaceAllInTurn(list, text, ignoreCase) != expected) __builtin_trap();
  textmason::RulePipeline pipeline(list, ignoreCase);
  {
    // An abandoned run: some pieces written, never finished. The next run must not see them.
    textmason::StringSink abandoned;
    textmason::ByteSink& head = pipeline.Start(abandoned);
    for (size_t i = 0; i + 1 < pieces.size(); ++i) head.Write(pieces[i]);
  }
  textmason::StringSink sink;
  textmason::ByteSink& head = pipeline.Start(sink);
  for (std::string_view piece : pieces) head.Write(piece);
  head.Finish();
  if (sink.Text() != expected) __builtin_trap();
  if (pipeline.Apply(text) != expected) __builtin_trap();
  if (textmason::ApplyRules(list, text, ignoreCase) != expected) __builtin_trap();
  if (RunPlainRules(list, pieces, ignoreCase, limits) != expected) __builtin_trap();

  // PatternFinder against a naive search: every occurrence start, then fuzzed offsets.
  const std::string pattern =
      list.Rules.empty() ? MakeText(in, 4) : NaiveExpandMarkers(list.Rules[0].Find);
  const textmason::PatternFinder finder(pattern, ignoreCase);
  if (finder.Size() != pattern.size()) __builtin_trap();
  const std::vector<size_t> starts = NaiveOccurrences(text, pattern, ignoreCase);
  size_t from = 0;
  for (size_t start : starts) {  // from 0 and from just after each occurrence
    if (finder.Find(text, from) != start) __builtin_trap();
    from = start + 1;
  }
  if (finder.Find(text, from) != textmason::PatternFinder::npos) __builtin_trap();
  for (int i = 0; i < 8 && in.remaining_bytes() > 0; ++i) {
    const size_t offset = in.ConsumeIntegralInRange<size_t>(0, text.size() + 2);
    if (finder.Find(text, offset) != FirstFrom(starts, offset)) __builtin_trap();
  }
  return 0;
}
