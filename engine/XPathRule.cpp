#include "engine/XPathRule.h"

#include "engine/PatternFinder.h"
#include "engine/ReplaceAll.h"
#include "platform/CodePage.h"

namespace textmason {
namespace {

// The text from its first "<" on, unless that is its first or last character, or there is none.
std::string_view FromFirstMarkup(std::string_view text) {
  const size_t lt = text.find('<');
  if (lt == std::string_view::npos || lt == 0 || lt == text.size() - 1) return text;
  return text.substr(lt);
}

// One rule's replacement in node text, compiled once for all the nodes it visits.
class NodeReplacer {
 public:
  NodeReplacer(std::string_view find, std::string_view replacement, bool ignoreCase)
      : finder_(find, ignoreCase),
        replacement_(replacement),
        replacementUtf8_(ToUtf8(replacement)),
        find32_(ToUtf32(find)),
        replacement32_(ToUtf32(replacement)),
        ignoreCase_(ignoreCase) {}

  void Visit(XmlNode node) {
    if (!node) return;
    const XmlNode::Kind kind = node.GetKind();
    if (kind == XmlNode::Kind::Text || kind == XmlNode::Kind::CData) {
      ReplaceText(node);
      return;
    }
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) Visit(child);
  }

 private:
  void ReplaceText(XmlNode node) {
    if (find32_.empty()) {
      node.SetData(replacementUtf8_);
      return;
    }
    // Most node text is held by the code page whole: search its bytes with the compiled pattern.
    if (FromUtf8Exactly(node.Data(), bytes_)) {
      if (finder_.Find(bytes_, 0) == PatternFinder::npos) return;
      replaced_.clear();
      ReplaceAllInto(replaced_, bytes_, finder_, replacement_);
      node.SetData(ToUtf8(replaced_));
      return;
    }
    // Otherwise match on the Unicode text, so that the characters the code page lacks survive.
    const std::u32string text = DecodeUtf8(node.Data());
    const std::u32string result = ReplaceAll(text, find32_, replacement32_, ignoreCase_);
    if (result != text) node.SetData(EncodeUtf8(result));
  }

  PatternFinder finder_;
  std::string replacement_, replacementUtf8_;
  std::u32string find32_, replacement32_;
  bool ignoreCase_;
  std::string bytes_, replaced_;  // reused for every node
};

}  // namespace

std::string UnescapeEntities(std::string_view text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "&amp;", "&", false), "&lt;", "<", false), "&gt;",
                    ">", false);
}

void ReplaceInNode(XmlNode node, std::string_view find, std::string_view replacement,
                   bool ignoreCase) {
  NodeReplacer(find, replacement, ignoreCase).Visit(node);
}

std::string ApplyXPathRule(std::string text, std::string_view find, std::string_view replacement,
                           std::string_view query, bool ignoreCase) {
  const std::string_view workingText = FromFirstMarkup(text);
  const XmlDocument document = XmlDocument::FromText(workingText);
  const std::vector<XmlNode> selection = document.SelectNodes(ToUtf8(query));
  if (selection.empty()) return std::string(workingText);

  NodeReplacer replacer(UnescapeEntities(find), UnescapeEntities(replacement), ignoreCase);
  for (const XmlNode& node : selection) replacer.Visit(node);
  document.WriteText(text);  // the source is no longer needed: its memory takes the result
  return text;
}

}  // namespace textmason
