#pragma once
// Rules restricted to the text of the XML nodes that an XPath query selects.

#include <string>
#include <string_view>

#include "storage/XmlDocument.h"

namespace textmason {

// The text after one XPath rule. `find` and `replacement` are the rule's texts with their markers
// expanded; `query` is taken literally. The text loses whatever stands before its first "<"; it is
// then parsed as XML and, when the query selects nodes, replaced by the document written out again
// with `find` replaced in the text below each selected node (an empty `find` sets that text to
// `replacement`). A text that is not XML selects nothing. Throws XmlError when libxml2 rejects
// the query or the document's entities expand beyond reason.
// A query made of names only ("//Item/@Name", "//Textbox/Text") is answered while the document is
// read, one child of its root element at a time, so that a large document is never in memory whole.
std::string ApplyXPathRule(std::string text, std::string_view find, std::string_view replacement,
                           std::string_view query, bool ignoreCase);

// The same result as ApplyXPathRule, always with the whole document in memory.
std::string ApplyXPathRuleToWholeDocument(std::string text, std::string_view find,
                                          std::string_view replacement, std::string_view query,
                                          bool ignoreCase);

// Replaces `find` by `replacement` (code-page texts, entities already unescaped) in every text and
// CDATA node at or below `node`; an empty `find` sets their text instead. Entity references are not
// entered. Characters of a node that the code page cannot hold stay as they are.
void ReplaceInNode(XmlNode node, std::string_view find, std::string_view replacement,
                   bool ignoreCase);

// "&amp;", then "&lt;", then "&gt;" turned into the characters they stand for; nothing else.
std::string UnescapeEntities(std::string_view text);

}  // namespace textmason
