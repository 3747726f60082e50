#pragma once
// Rules restricted to the text of the XML nodes that an XPath query selects.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/TextMatching.h"
#include "storage/XmlDocument.h"

namespace textmason {

// One XPath rule, made once for any number of texts: its texts with entities unescaped, its query
// read as a path of names where it is one and compiled. `find` and `replacement` are the rule's
// texts with their markers expanded; `query` is taken literally. Throws RuleError when libxml2
// rejects the query or when it does not select nodes.
class XPathRule {
 public:
  // With a UTF-8 `matching`, `find` and `replacement` are UTF-8 and match the document's own UTF-8
  // text by units, the document's bytes kept as they are.
  XPathRule(std::string_view find, std::string_view replacement, std::string_view query,
            bool ignoreCase, TextMatching matching = TextMatching::CodePage);
  XPathRule(XPathRule&&) noexcept;
  ~XPathRule();

  // The text after the rule. The text from its first "<" on (unless that is its first or last
  // character) is parsed as XML, and `find` is replaced in the text below each node that the query
  // selects (an empty `find` sets that text to `replacement`). The result is the text with only
  // the changed texts written anew (see XmlDocument::WriteEdited): whatever stands before the
  // markup and every byte outside the changed texts stay as they were. A text that is not
  // well-formed XML selects nothing and stays whole. Throws RuleError when a limit refuses the
  // document (naming the limit), when answering the query would take more work than the
  // document's bound, or when its entities expand beyond reason.
  // A query made of names only ("//Item", "//Item/@Name", "//Textbox/Text") is answered while the
  // document is read, one child of its root element at a time, so that a large document is never
  // in memory whole, unless it selects the root element itself. One that selects attributes is
  // answered in the document's bytes when they are plain XML (see RewritePlainAttributes).
  std::string Apply(std::string text);
  // The same result, always with the whole document in memory.
  std::string ApplyToWholeDocument(std::string text);
  // How many occurrences of `find` the last Apply replaced (for an empty find: how many node
  // texts it set).
  uint64_t Replacements() const;

  class NodeReplacer;
  class NamePath;

 private:
  bool ApplyToPlainXml(std::string& text);
  std::string ApplyInPieces(std::string text);

  std::unique_ptr<NodeReplacer> replacer_;
  std::unique_ptr<NamePath> path_;  // none when the query is not made of names only
  XPathQuery query_;
};

// XPathRule(find, replacement, query, ignoreCase).Apply(text), for one text.
std::string ApplyXPathRule(std::string text, std::string_view find, std::string_view replacement,
                           std::string_view query, bool ignoreCase);

// XPathRule(find, replacement, query, ignoreCase).ApplyToWholeDocument(text), for one text.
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
