#include "engine/XPathRule.h"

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

}  // namespace

std::string UnescapeEntities(std::string_view text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "&amp;", "&", false), "&lt;", "<", false), "&gt;",
                    ">", false);
}

void ReplaceInNode(XmlNode node, std::u32string_view find, std::u32string_view replacement,
                   bool ignoreCase) {
  if (!node) return;
  const XmlNode::Kind kind = node.GetKind();
  if (kind == XmlNode::Kind::Text || kind == XmlNode::Kind::CData) {
    if (find.empty()) {
      node.SetData(EncodeUtf8(replacement));
      return;
    }
    const std::string data = node.Data();
    const std::u32string replaced = ReplaceAll(DecodeUtf8(data), find, replacement, ignoreCase);
    std::string encoded = EncodeUtf8(replaced);
    if (encoded != data) node.SetData(encoded);
    return;
  }
  for (XmlNode child = node.FirstChild(); child; child = child.NextSibling())
    ReplaceInNode(child, find, replacement, ignoreCase);
}

std::string ApplyXPathRule(std::string_view text, std::string_view find,
                           std::string_view replacement, std::string_view query, bool ignoreCase) {
  const std::u32string findText = ToUtf32(UnescapeEntities(find));
  const std::u32string replacementText = ToUtf32(UnescapeEntities(replacement));
  const std::string_view workingText = FromFirstMarkup(text);

  const XmlDocument document = XmlDocument::FromText(workingText);
  const std::vector<XmlNode> selection = document.SelectNodes(ToUtf8(query));
  if (selection.empty()) return std::string(workingText);
  for (const XmlNode& node : selection) ReplaceInNode(node, findText, replacementText, ignoreCase);
  return document.ToText();
}

}  // namespace textmason
