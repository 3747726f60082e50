// UTF-8 lists: up to eight rules (texts built from characters whose folds are shared by forms of
// other lengths, letters of several scripts, bytes that begin no character, line breaks and the
// markers), a case choice and a text are run through a RulePipeline of a UTF-8 list, the text
// written in pieces cut at fuzzed places, and through a run of UTF-8 rules that cuts it into blocks
// of fuzzed sizes. The result must equal a naive whole-text reference that decodes the texts unit
// by unit (a valid sequence is a character, any other byte a unit of its own), folds each
// character with ICU's simple case folding when case is ignored, and replaces each checked rule's
// find left to right without overlap (tests/engine/Utf8Reference.h). TextContains on UTF-8 is
// checked against the same model.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ApplyRules.h"
#include "engine/ByteSink.h"
#include "engine/Conditions.h"
#include "engine/ReplaceAll.h"
#include "engine/Utf8RuleRun.h"
#include "fuzz/FuzzText.h"
#include "storage/ReplaceList.h"
#include "tests/engine/Utf8Reference.h"

namespace {

constexpr std::string_view kTokens[] = {
    "k", "K", "\xE2\x84\xAA", "s", "S", "\xC5\xBF", "\xC3\x9F", "\xE1\xBA\x9E", "\xD0\xBE",
    "\xD0\x9E", "\xE1\xB2\x82", "\xCF\x83", "\xCF\x82", "\xCE\xA3", "\xF0\x90\x90\x80",
    "\xF0\x90\x90\xA8", "\xD0", "\xBF", "\xE2\x84", "\xEF\xBB\xBF", "\r\n", "\n", "[nu]", "[NW]",
    "a", "A", "\xC3\xA9", "\xC3\x89", "\xE1\x8F\xB8", "\xE1\x8F\xB0"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool ignoreCase = in.ConsumeBool();
  textmason::ReplaceList list;
  list.Encoding = textmason::TextEncoding::Utf8;
  std::vector<textmason::PlainRule> rules;
  const size_t count = in.ConsumeIntegralInRange<size_t>(1, 8);
  for (size_t r = 0; r < count; ++r) {
    textmason::ReplaceRule rule;
    rule.Find = fuzz::MakeText(in, kTokens, 4, 8);
    rule.Replace = fuzz::MakeText(in, kTokens, 4, 8);
    rule.Checked = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    list.Rules.push_back(rule);
  }
  const size_t blockSize = in.ConsumeIntegralInRange<size_t>(1, 64);
  const size_t piece = in.ConsumeIntegralInRange<size_t>(1, 64);
  const std::string text = fuzz::MakeText(in, kTokens, 200, 8);

  std::string expected = text;
  for (const textmason::ReplaceRule& rule : list.Rules) {
    if (!rule.Checked) continue;
    const std::string find = textmason::ExpandMarkers(rule.Find);
    if (find.empty()) continue;
    const std::string replacement = textmason::ExpandMarkers(rule.Replace);
    expected = textmason::reference::ReferenceReplace(expected, find, replacement, ignoreCase);
    rules.push_back({find, replacement});
  }

  if (textmason::ApplyRules(list, text, ignoreCase) != expected) __builtin_trap();

  textmason::RulePipeline pipeline(list, ignoreCase);
  textmason::StringSink sink;
  textmason::ByteSink& head = pipeline.Start(sink);
  for (size_t at = 0; at < text.size(); at += piece) {
    head.Write(std::string_view(text).substr(at, piece));
  }
  head.Finish();
  if (sink.Text() != expected) __builtin_trap();

  if (!rules.empty()) {
    textmason::Utf8RuleRun run(rules,
                               ignoreCase ? textmason::CaseRule::Unicode : textmason::CaseRule::Exact,
                               blockSize);
    std::string streamed;
    for (size_t at = 0; at < text.size(); at += piece) {
      run.Write(std::string_view(text).substr(at, piece), streamed);
    }
    run.Finish(streamed);
    if (streamed != expected) __builtin_trap();
  }

  for (const textmason::ReplaceRule& rule : list.Rules) {
    if (rule.Find.empty()) continue;
    if (textmason::TextContains(text, rule.Find, textmason::TextMatching::Utf8) !=
        textmason::reference::ReferenceContains(text, rule.Find)) {
      __builtin_trap();
    }
  }
  return 0;
}
