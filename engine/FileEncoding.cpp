#include "engine/FileEncoding.h"

#include <cstdint>
#include <string>
#include <utility>

#include "platform/CodePage.h"
#include "platform/FileIo.h"

namespace textmason {
namespace {

ReplaceConditions ConditionsInCodePage(ReplaceConditions c) {
  bool allowsNone = false;
  // A condition whose text cannot occur has an outcome known in advance. One that always holds
  // changes nothing and is switched off; `failsAlone` tells whether its outcome alone refuses
  // every text (a "replace" condition that never holds, a "don't replace" one that always holds).
  const auto settle = [&allowsNone](bool groupOn, bool& on, std::string& text, bool failsAlone) {
    if (Utf8IntoCodePage(text)) return;
    if (groupOn && on && failsAlone) allowsNone = true;
    on = false;
    text.clear();
  };
  settle(c.ReplaceOn, c.ReplaceIfContainsOn, c.ReplaceIfContains, true);
  settle(c.ReplaceOn, c.ReplaceIfAbsentOn, c.ReplaceIfAbsent, false);
  settle(c.DontReplaceOn, c.DontReplaceIfContainsOn, c.DontReplaceIfContains, false);
  settle(c.DontReplaceOn, c.DontReplaceIfAbsentOn, c.DontReplaceIfAbsent, true);
  if (allowsNone) {
    // Conditions that no text meets: it would have to contain a text and lack it at once.
    c.ReplaceOn = c.ReplaceIfContainsOn = c.ReplaceIfAbsentOn = true;
    c.ReplaceIfContains = c.ReplaceIfAbsent = "?";
  }
  return c;
}

void RuleIntoCodePage(ReplaceRule& rule) {
  if (!Utf8IntoCodePage(rule.Find) || !Utf8IntoCodePage(rule.XPath)) {
    rule.Checked = false;
    rule.Find.clear();
    rule.XPath.clear();
  }
  Utf8IntoCodePage(rule.Replace, '?');
}

}  // namespace

ReplaceList InFileEncoding(ReplaceList list) {
  if (list.Encoding == TextEncoding::Utf8) return list;
  list.Conditions = ConditionsInCodePage(std::move(list.Conditions));
  for (ReplaceRule& rule : list.Rules) RuleIntoCodePage(rule);
  return list;
}

namespace {

constexpr size_t kSampleSize = 4096;

enum class SampleKind { Ascii, Utf8, Other };

SampleKind KindOf(std::string_view sample) {
  bool beyondAscii = false;
  for (size_t pos = 0; pos < sample.size();) {
    if (static_cast<uint8_t>(sample[pos]) < 0x80) {
      ++pos;
      continue;
    }
    beyondAscii = true;
    const size_t start = pos;
    char32_t character = 0;
    if (!DecodeUtf8CharOfPiece(sample, pos, character)) {
      // The sample ends inside this sequence: what there is of it must fit.
      std::string completed(sample.substr(start));
      while (completed.size() < Utf8SequenceLength(static_cast<uint8_t>(sample[start])))
        completed += '\x80';
      size_t at = 0;
      if (DecodeUtf8Char(completed, at) == 0xFFFD) return SampleKind::Other;
      break;
    }
    const bool replacement = sample.substr(start, pos - start) == "\xEF\xBF\xBD";
    if (character == 0xFFFD && !replacement) return SampleKind::Other;
  }
  return beyondAscii ? SampleKind::Utf8 : SampleKind::Ascii;
}

}  // namespace

bool LooksLikeUtf8Text(std::string_view sample) { return KindOf(sample) == SampleKind::Utf8; }

bool FilesLookLikeUtf8(const std::vector<std::string>& paths) {
  bool utf8 = false;
  for (const std::string& path : paths) {
    switch (KindOf(ReadFileStart(path, kSampleSize))) {
      case SampleKind::Utf8:
        utf8 = true;
        break;
      case SampleKind::Other:
        return false;
      case SampleKind::Ascii:
        break;
    }
  }
  return utf8;
}

}  // namespace textmason
