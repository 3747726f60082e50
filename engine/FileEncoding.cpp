#include "engine/FileEncoding.h"

#include <string>
#include <utility>

#include "platform/CodePage.h"

namespace textmason {
namespace {

// Turns `text` into the code page in place; false, leaving `text` as it was, when the code page
// cannot hold all of it.
bool IntoCodePage(std::string& text) {
  std::string bytes;
  if (!FromUtf8Exactly(text, bytes)) return false;
  text = std::move(bytes);
  return true;
}

ReplaceConditions ConditionsInCodePage(ReplaceConditions c) {
  bool allowsNone = false;
  // A condition whose text cannot occur has an outcome known in advance. One that always holds
  // changes nothing and is switched off; `failsAlone` tells whether its outcome alone refuses
  // every text (a "replace" condition that never holds, a "don't replace" one that always holds).
  const auto settle = [&allowsNone](bool groupOn, bool& on, std::string& text, bool failsAlone) {
    if (IntoCodePage(text)) return;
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

ReplaceRule RuleInCodePage(ReplaceRule rule) {
  if (!IntoCodePage(rule.Find) || !IntoCodePage(rule.XPath)) {
    rule.Checked = false;
    rule.Find.clear();
    rule.XPath.clear();
  }
  rule.Replace = FromUtf8(rule.Replace);
  return rule;
}

}  // namespace

ReplaceList InFileEncoding(const ReplaceList& list) {
  if (list.Encoding == TextEncoding::Utf8) return list;
  ReplaceList bytes;
  bytes.Encoding = list.Encoding;
  bytes.IgnoreCase = list.IgnoreCase;
  bytes.Conditions = ConditionsInCodePage(list.Conditions);
  bytes.Rules.reserve(list.Rules.size());
  for (const ReplaceRule& rule : list.Rules) bytes.Rules.push_back(RuleInCodePage(rule));
  return bytes;
}

}  // namespace textmason
