// XPath rules: the input's bytes as a text in the code page (usually XML), corrected by one or two
// checked rules, XPath rules whose queries come from a fixed list or plain rules, whose
// find/replace texts are built from the input. ApplyRules must either return or throw
// textmason::RuleError; any other exception escapes and crashes the fuzzer. Besides:
// - a query that is invalid or selects no node-set ("//[", "count(//a)") must throw RuleError;
// - when every rule is an XPath rule, what stands before the text's markup comes back as it was,
//   and a text without markup (no "<", or only a final one) comes back whole;
// - the rules run through a RulePipeline with the text written in pieces give the same result
//   (or the same RuleError) as ApplyRules on the whole text;
// - the first rule's texts with each query made of names give the same result (or the same
//   RuleError) whether the query is answered piece by piece (or, for attributes of plain XML,
//   straight in its bytes) or on the whole document;
// - when the first rule is an XPath rule, its spliced result read back gives, node by node, the
//   document that the rule edited;
// - an edited document is never written by serialisation instead of spliced into its source.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ApplyRules.h"
#include "engine/ByteSink.h"
#include "engine/ReplaceAll.h"
#include "engine/RuleError.h"
#include "engine/XPathRule.h"
#include "platform/CodePage.h"
#include "storage/ReplaceList.h"
#include "storage/XmlDocument.h"

namespace {

struct Query {
  std::string_view text;  // empty: a plain rule
  bool selectsNodes;      // false: libxml2 rejects it, or its result is not a node-set
  bool namesOnly;         // answered piece by piece
};

constexpr Query kQueries[] = {
    {"//Textbox/Text", true, true}, {"//Item/@Name", true, true}, {"//*", true, false},
    {"//text()", true, false},      {"/*", true, false},          {"//@*", true, false},
    {"//a[b]", true, false},        {"count(//a)", false, false}, {"//[", false, false},
    {"//a/b", true, true},          {"/a/b/@c", true, true},      {"//@b", true, true},
    {"//b/@a", true, true},         {"/r/a", true, true},         {"", true, false},
};

// Rule texts: letters of both cases (Latin and Cyrillic), the entities that rules unescape,
// markers, markup characters and a character the code page maps to U+0098.
constexpr std::string_view kTokens[] = {
    "a",   "A",  "b",    "x",    "Text", "old", "&amp;", "&lt;", "&gt;", "&",    "<",    ">",
    "<b>", "\"", "[nw]", "[NU]", "\r",   "\n",  " ",     "\xE0", "\xC0", "\xB8", "\x98", "]]>",
};

std::string MakeRuleText(FuzzedDataProvider& in) {
  std::string text;
  const size_t count = in.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t i = 0; i < count; ++i) {
    text += kTokens[in.ConsumeIntegralInRange<size_t>(0, std::size(kTokens) - 1)];
  }
  return text;
}

// Where a text's markup starts: at its first "<", unless that is its first or last character.
size_t MarkupStart(std::string_view text) {
  const size_t lt = text.find('<');
  return lt == std::string_view::npos || lt + 1 == text.size() ? 0 : lt;
}

// A text that a rule emptied stays a node in the edited tree, but is no node when read back.
textmason::XmlNode SkipEmptyTexts(textmason::XmlNode node) {
  while (node && node.GetKind() == textmason::XmlNode::Kind::Text && node.Data().empty()) {
    node = node.NextSibling();
  }
  return node;
}

// Whether two documents hold the same nodes with the same names and texts, attributes included.
bool SameNodes(textmason::XmlNode a, textmason::XmlNode b) {
  using Kind = textmason::XmlNode::Kind;
  for (a = SkipEmptyTexts(a), b = SkipEmptyTexts(b); a && b;
       a = SkipEmptyTexts(a.NextSibling()), b = SkipEmptyTexts(b.NextSibling())) {
    if (a.GetKind() != b.GetKind() || a.Name() != b.Name()) return false;
    if ((a.GetKind() == Kind::Text || a.GetKind() == Kind::CData) && a.Data() != b.Data())
      return false;
    if (a.GetKind() == Kind::Element && !SameNodes(a.FirstAttribute(), b.FirstAttribute()))
      return false;
    if (!SameNodes(a.FirstChild(), b.FirstChild())) return false;
  }
  return !a && !b;
}

// The rule applied to the whole document, its result read back and compared with the document
// the rule edited.
void CheckSplice(const textmason::ReplaceRule& rule, const std::string& text, bool ignoreCase) {
  const std::string_view markup = std::string_view(text).substr(MarkupStart(text));
  // The rule's texts as a list hands them on: markers expanded.
  const std::string expandedFind = textmason::ExpandMarkers(rule.Find);
  const std::string expandedReplacement = textmason::ExpandMarkers(rule.Replace);
  std::string result;
  try {
    result = textmason::ApplyXPathRuleToWholeDocument(text, expandedFind, expandedReplacement,
                                                      rule.XPath, ignoreCase);
  } catch (const textmason::RuleError&) {
    return;
  }
  const textmason::XmlDocument edited = textmason::XmlDocument::FromText(markup);
  const std::string find = textmason::UnescapeEntities(expandedFind);
  const std::string replacement = textmason::UnescapeEntities(expandedReplacement);
  for (textmason::XmlNode node : edited.SelectNodes(textmason::ToUtf8(rule.XPath))) {
    textmason::ReplaceInNode(node, find, replacement, ignoreCase);
  }
  const textmason::XmlDocument reread =
      textmason::XmlDocument::FromText(std::string_view(result).substr(MarkupStart(text)));
  if (!edited.Root() || !reread.Root()) {
    if (edited.Root() || reread.Root()) __builtin_trap();
    return;
  }
  if (!SameNodes(edited.Root().Parent(), reread.Root().Parent())) __builtin_trap();
}

// The resulting text, or the message of the RuleError thrown instead.
struct Outcome {
  bool failed = false;
  std::string text;
  bool operator==(const Outcome&) const = default;
};

template <typename Run>
Outcome Catching(Run run) {
  try {
    return {false, run()};
  } catch (const textmason::RuleError& error) {
    return {true, error.what()};
  }
}

Outcome Whole(const textmason::ReplaceList& list, std::string_view text, bool ignoreCase) {
  return Catching([&] { return textmason::ApplyRules(list, text, ignoreCase); });
}

Outcome Streamed(const textmason::ReplaceList& list, const std::vector<std::string_view>& pieces,
                 bool ignoreCase) {
  return Catching([&] {
    textmason::RulePipeline pipeline(list, ignoreCase);
    textmason::StringSink sink;
    textmason::ByteSink& head = pipeline.Start(sink);
    for (std::string_view piece : pieces) head.Write(piece);
    head.Finish();
    return std::move(sink.Text());
  });
}

template <typename Apply>
Outcome OneRule(Apply apply, const textmason::ReplaceRule& rule, const std::string& text,
                bool ignoreCase) {
  return Catching([&] { return apply(text, rule.Find, rule.Replace, rule.XPath, ignoreCase); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool kFallbacksTrap = [] {
    textmason::XmlDocument::SetSpliceFallbackObserver([](const std::string&) { __builtin_trap(); });
    return true;
  }();
  (void)kFallbacksTrap;
  // Integers come from the end, the text from the front: seeds end with eight bytes for the
  // integers, so that their text reaches the rules whole.
  FuzzedDataProvider in(data, size);
  const bool ignoreCase = in.ConsumeBool();
  textmason::ReplaceList list;
  bool expectError = false;
  bool allXPath = true;
  const size_t ruleCount = in.ConsumeIntegralInRange<size_t>(1, 2);
  for (size_t i = 0; i < ruleCount; ++i) {
    const Query& query = kQueries[in.ConsumeIntegralInRange<size_t>(0, std::size(kQueries) - 1)];
    expectError = expectError || !query.selectsNodes;
    allXPath = allXPath && !query.text.empty();
    textmason::ReplaceRule rule;
    rule.Find = MakeRuleText(in);
    rule.Replace = MakeRuleText(in);
    rule.XPath = std::string(query.text);
    rule.Checked = true;
    list.Rules.push_back(std::move(rule));
  }
  std::vector<size_t> cuts;
  const size_t cutCount = in.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t i = 0; i < cutCount; ++i) cuts.push_back(in.ConsumeIntegral<uint16_t>());
  const std::string text = in.ConsumeRemainingBytesAsString();

  const Outcome whole = Whole(list, text, ignoreCase);
  if (expectError && !whole.failed) __builtin_trap();
  if (allXPath && !whole.failed) {
    const size_t markup = MarkupStart(text);
    if (!whole.text.starts_with(std::string_view(text).substr(0, markup))) __builtin_trap();
    if (markup == 0 && !text.starts_with('<') && whole.text != text) __builtin_trap();
  }

  std::vector<std::string_view> pieces;
  size_t position = 0;
  for (size_t cut : cuts) {
    const size_t length = std::min(cut, text.size() - position);
    pieces.push_back(std::string_view(text).substr(position, length));
    position += length;
  }
  pieces.push_back(std::string_view(text).substr(position));
  if (Streamed(list, pieces, ignoreCase) != whole) __builtin_trap();

  textmason::ReplaceRule rule = list.Rules.front();
  if (!rule.XPath.empty()) CheckSplice(rule, text, ignoreCase);
  for (const Query& query : kQueries) {
    if (!query.namesOnly) continue;
    rule.XPath = std::string(query.text);
    if (OneRule(textmason::ApplyXPathRule, rule, text, ignoreCase) !=
        OneRule(textmason::ApplyXPathRuleToWholeDocument, rule, text, ignoreCase))
      __builtin_trap();
  }
  return 0;
}
