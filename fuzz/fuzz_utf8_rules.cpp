// UTF-8 lists: up to eight rules (texts built from characters whose folds are shared by forms of
// other lengths, letters of several scripts, bytes that begin no character, line breaks and the
// markers), a case choice and a text are run through a RulePipeline of a UTF-8 list, the text
// written in pieces cut at fuzzed places, and through a run of UTF-8 rules that cuts it into blocks
// of fuzzed sizes. The result must equal a naive whole-text reference that decodes the texts unit
// by unit (a valid sequence is a character, any other byte a unit of its own), folds each
// character with ICU's simple case folding when case is ignored, and replaces each checked rule's
// find left to right without overlap. TextContains on UTF-8 is checked against the same model.

#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/uchar.h>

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

namespace {

struct Unit {
  uint32_t value;  // the (folded) character, or 0x200000 plus a byte that begins none
  size_t begin, end;
};

std::vector<Unit> Units(std::string_view text, bool ignoreCase) {
  std::vector<Unit> units;
  const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = byte(i);
    const size_t length = lead < 0x80   ? 1
                          : lead < 0xC0 ? 0
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                          : lead < 0xF8 ? 4
                                        : 0;
    uint32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                                : lead & 0x07;
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (byte(i + k) & 0xC0) == 0x80;
      c = (c << 6) | (byte(i + k) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && c >= least[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    if (!valid) {
      units.push_back({0x200000u + lead, i, i + 1});
      ++i;
      continue;
    }
    if (ignoreCase) c = static_cast<uint32_t>(u_foldCase(static_cast<UChar32>(c), 0));
    units.push_back({c, i, i + length});
    i += length;
  }
  return units;
}

std::string NaiveReplaceAll(const std::string& text, const std::string& find,
                            const std::string& replacement, bool ignoreCase) {
  const std::vector<Unit> t = Units(text, ignoreCase), f = Units(find, ignoreCase);
  if (f.empty()) return text;
  std::string out;
  size_t from = 0;
  for (size_t i = 0; i + f.size() <= t.size();) {
    size_t k = 0;
    while (k < f.size() && t[i + k].value == f[k].value) ++k;
    if (k < f.size()) {
      ++i;
      continue;
    }
    out.append(text, from, t[i].begin - from);
    out.append(replacement);
    from = t[i + f.size() - 1].end;
    i += f.size();
  }
  out.append(text, from);
  return out;
}

bool NaiveContains(const std::string& text, const std::string& part) {
  const std::vector<Unit> t = Units(text, true), p = Units(part, true);
  for (size_t i = 0; i + p.size() <= t.size(); ++i) {
    size_t k = 0;
    while (k < p.size() && t[i + k].value == p[k].value) ++k;
    if (k == p.size()) return true;
  }
  return false;
}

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
    expected = NaiveReplaceAll(expected, find, replacement, ignoreCase);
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
        NaiveContains(text, rule.Find)) {
      __builtin_trap();
    }
  }
  return 0;
}
