#include "engine/XPathRule.h"

#include <optional>
#include <span>
#include <vector>

#include "engine/PatternFinder.h"
#include "engine/ReplaceAll.h"
#include "engine/RuleError.h"
#include "engine/Utf8Search.h"
#include "engine/Utf8Text.h"
#include "platform/CodePage.h"
#include "storage/PlainXml.h"

namespace textmason {
namespace {

// Where a text's markup starts: at its first "<", unless that is its first or last character, or
// there is none (then the whole text counts).
size_t MarkupStart(std::string_view text) {
  const size_t lt = text.find('<');
  return lt == std::string_view::npos || lt == text.size() - 1 ? 0 : lt;
}

}  // namespace

// One rule's replacement in node text, compiled once for all the nodes it visits.
class XPathRule::NodeReplacer {
 public:
  NodeReplacer(std::string_view find, std::string_view replacement, bool ignoreCase,
               TextMatching matching = TextMatching::CodePage)
      : utf8_(matching != TextMatching::CodePage),
        caseRule_(CaseRuleOf(matching, ignoreCase)),
        folder_(caseRule_),
        finder_(find, ignoreCase),
        find_(find),
        replacement_(replacement),
        replacementUtf8_(ToUtf8(replacement)),
        find32_(ToUtf32(find)),
        replacement32_(ToUtf32(replacement)),
        ignoreCase_(ignoreCase) {
    if (utf8_ && !find.empty()) matcher_.emplace(find, folder_);
  }

  // How many occurrences (or, for an empty find, node texts) were replaced since the last Restart.
  uint64_t Replacements() const { return replacements_; }
  void Restart() { replacements_ = 0; }

  void Visit(XmlNode node) {
    if (!node) return;
    const XmlNode::Kind kind = node.GetKind();
    if (kind == XmlNode::Kind::Text || kind == XmlNode::Kind::CData) {
      ReplaceText(node);
      return;
    }
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) Visit(child);
  }

  // Whether the rule matches the code page's bytes, as ReplaceBytes does.
  bool MatchesBytes() const { return !utf8_; }

  // Replace for a text given in the code page's bytes, which `out` receives too; only where
  // MatchesBytes.
  bool ReplaceBytes(std::string_view bytes, std::string& out) {
    if (find32_.empty()) return ReplaceWhole(bytes, replacement_, out);
    if (finder_.Find(bytes, 0) == PatternFinder::npos) return false;
    out.clear();
    replacements_ += ReplaceAllInto(out, bytes, finder_, replacement_);
    return out != bytes;
  }

  // Sets `out` to the new text of a text or CDATA node whose text is `data` and returns true,
  // or returns false to leave the node as it is.
  bool Replace(std::string_view data, std::string& out) {
    if (find32_.empty()) return ReplaceWhole(data, replacementUtf8_, out);
    if (utf8_) return ReplaceInUtf8(data, out);
    // Most node text is held by the code page whole: search its bytes with the compiled pattern.
    if (FromUtf8Exactly(data, bytes_)) {
      if (!ReplaceBytes(bytes_, replaced_)) return false;
      out = ToUtf8(replaced_);
      return true;
    }
    // Otherwise match on the Unicode text, so that the characters the code page lacks survive.
    const std::u32string text = DecodeUtf8(data);
    size_t replaced = 0;
    const std::u32string result = ReplaceAll(text, find32_, replacement32_, ignoreCase_, &replaced);
    replacements_ += replaced;
    if (result == text) return false;
    out = EncodeUtf8(result);
    return true;
  }

 private:
  // A rule with an empty find gives every text it selects its replacement.
  bool ReplaceWhole(std::string_view text, const std::string& replacement, std::string& out) {
    if (text == replacement) return false;
    out = replacement;
    ++replacements_;
    return true;
  }

  void ReplaceText(XmlNode node) {
    if (Replace(node.Data(), result_)) node.SetData(result_);
  }

  // A UTF-8 document is read as the code page's bytes, which every byte is: the bytes of a node's
  // text are the document's own UTF-8 (a character that a reference gave and the code page lacks
  // stands as its UTF-8 form). The rule matches them by units; the new text keeps the characters
  // between the occurrences as they were, so that the splice writes only the replaced places anew,
  // through the code page, byte for byte.
  bool ReplaceInUtf8(std::string_view data, std::string& out) {
    bytes_.clear();
    dataAt_.clear();
    for (size_t at = 0; at < data.size();) {
      const size_t start = at;
      const char32_t character = DecodeUtf8Char(data, at);
      const int byte = FromUnicode(character);
      const size_t before = bytes_.size();
      if (byte >= 0) {
        bytes_.push_back(static_cast<char>(byte));
      } else {
        AppendUtf8(bytes_, character);
      }
      dataAt_.resize(bytes_.size(), kInside);
      dataAt_[before] = start;
    }
    dataAt_.push_back(data.size());
    replaced_.clear();
    size_t from = 0, end = 0;
    for (size_t hit = matcher_->Find(bytes_, 0, bytes_.size(), end); hit != Utf8Matcher::npos;
         hit = matcher_->Find(bytes_, from, bytes_.size(), end)) {
      if (dataAt_[hit] == kInside || dataAt_[end] == kInside) {  // a reference's character cut
        out = ToUtf8(ReplaceAllUtf8(bytes_, find_, replacement_, caseRule_));
        return true;
      }
      replaced_.append(data.substr(dataAt_[from], dataAt_[hit] - dataAt_[from]));
      replaced_.append(replacementUtf8_);
      from = end;
    }
    if (from == 0) return false;
    replaced_.append(data.substr(dataAt_[from]));
    out = replaced_;
    return true;
  }

  static constexpr size_t kInside = SIZE_MAX;
  bool utf8_;
  CaseRule caseRule_;
  Utf8Folder folder_;
  std::optional<Utf8Matcher> matcher_;  // for a find that is not empty
  std::vector<size_t> dataAt_;          // where in the node's text each of bytes_ comes from
  PatternFinder finder_;
  std::string find_;
  std::string replacement_, replacementUtf8_;
  std::u32string find32_, replacement32_;
  bool ignoreCase_;
  std::string bytes_, replaced_, result_;  // reused for every node
  uint64_t replacements_ = 0;
};

// A query made of names only: "//a", "//a/b", "/a/b", "//a/@n", "/a/b/@n", "//@n". Whether such a
// query selects a node depends on the node and its ancestors alone, so it can be answered one piece
// of a document at a time. The root element's content is never in memory whole, so "/a" is left
// out, and "//a" goes piece by piece only as long as the root element is not named "a" (see
// XPathRule::Apply).
class XPathRule::NamePath {
 public:
  static std::optional<NamePath> Parse(std::string_view query) {
    NamePath path;
    if (query.starts_with("//")) {
      query.remove_prefix(2);
    } else if (query.starts_with("/")) {
      path.fromRoot_ = true;
      query.remove_prefix(1);
    } else {
      return std::nullopt;
    }
    while (true) {
      const size_t slash = query.find('/');
      const std::string_view step = query.substr(0, slash);
      if (slash == std::string_view::npos && step.starts_with("@")) {
        if (!IsPlainName(step.substr(1))) return std::nullopt;
        path.attribute_ = step.substr(1);
        break;
      }
      if (!IsPlainName(step)) return std::nullopt;
      path.elements_.emplace_back(step);
      if (slash == std::string_view::npos) break;
      query.remove_prefix(slash + 1);
    }
    const size_t rootFree = path.attribute_.empty() ? (path.fromRoot_ ? 2 : 1) : 0;
    if (path.elements_.size() < rootFree) return std::nullopt;
    return path;
  }

  bool Selects(XmlNode node) const {
    XmlNode element = node;
    if (!attribute_.empty()) {
      if (!IsNamed(node, XmlNode::Kind::Attribute, attribute_)) return false;
      element = node.Parent();
    }
    for (auto name = elements_.rbegin(); name != elements_.rend(); ++name) {
      if (!element || !IsNamed(element, XmlNode::Kind::Element, *name)) return false;
      element = element.Parent();
    }
    return !fromRoot_ || (element && element.GetKind() == XmlNode::Kind::Document);
  }

  bool SelectsAttributes() const { return !attribute_.empty(); }

  // Whether the query selects an attribute of this name of the last of `elements`, which are an
  // element and its ancestors as a scan of plain XML shows them.
  bool SelectsAttribute(std::span<const PlainElement> elements, std::string_view name) const {
    if (name != attribute_ || elements.size() < elements_.size()) return false;
    if (fromRoot_ && elements.size() != elements_.size()) return false;
    const PlainElement* element = elements.data() + elements.size();
    for (auto step = elements_.rbegin(); step != elements_.rend(); ++step) {
      --element;
      if (element->inNamespace || element->name != *step) return false;
    }
    return true;
  }

  // The nodes at or below an element that the query selects, in document order.
  void Collect(XmlNode element, std::vector<XmlNode>& selected) const {
    if (Selects(element)) selected.push_back(element);
    for (XmlNode attribute = element.FirstAttribute(); attribute;
         attribute = attribute.NextSibling()) {
      if (Selects(attribute)) selected.push_back(attribute);
    }
    for (XmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
      if (child.GetKind() == XmlNode::Kind::Element) Collect(child, selected);
    }
  }

 private:
  // An ASCII name that XPath cannot read as anything else.
  static bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "and" || name == "or" || name == "div" || name == "mod")
      return false;
    auto letter = [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!letter(name[0])) return false;
    for (char c : name) {
      if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    }
    return true;
  }

  // A name without prefix in a query matches only names outside any namespace.
  static bool IsNamed(XmlNode node, XmlNode::Kind kind, const std::string& name) {
    return node.GetKind() == kind && !node.HasNamespace() && node.Name() == name;
  }

  bool fromRoot_ = false;
  std::vector<std::string> elements_;
  std::string attribute_;
};

namespace {

// The root element is selected whole by a query answered piece by piece: it needs the whole
// document after all.
struct RootSelected {};

}  // namespace

std::string UnescapeEntities(std::string_view text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "&amp;", "&", false), "&lt;", "<", false), "&gt;",
                    ">", false);
}

void ReplaceInNode(XmlNode node, std::string_view find, std::string_view replacement,
                   bool ignoreCase) {
  XPathRule::NodeReplacer(find, replacement, ignoreCase).Visit(node);
}

XPathRule::XPathRule(std::string_view find, std::string_view replacement, std::string_view query,
                     bool ignoreCase, TextMatching matching) try
    : replacer_(std::make_unique<NodeReplacer>(
          UnescapeEntities(find), UnescapeEntities(replacement), ignoreCase, matching)),
      query_(ToUtf8(query)) {
  if (std::optional<NamePath> path = NamePath::Parse(query)) {
    path_ = std::make_unique<NamePath>(std::move(*path));
  }
} catch (const XmlError& error) {
  throw RuleError(error.what());
}

XPathRule::XPathRule(XPathRule&&) noexcept = default;
XPathRule::~XPathRule() = default;

uint64_t XPathRule::Replacements() const { return replacer_->Replacements(); }

std::string XPathRule::Apply(std::string text) {
  replacer_->Restart();
  if (!path_) return ApplyToWholeDocument(std::move(text));
  if (path_->SelectsAttributes() && ApplyToPlainXml(text)) return text;
  return ApplyInPieces(std::move(text));
}

// Attribute values are found and rewritten straight in the bytes of a document of plain XML,
// which is all that most documents are: no parse, no tree, no walk of the source in step with it.
bool XPathRule::ApplyToPlainXml(std::string& text) {
  const NamePath& path = *path_;
  NodeReplacer& replacer = *replacer_;
  PlainTextEditor edit;
  edit.text = [&replacer](std::string_view value, std::string& now) {
    return replacer.Replace(value, now);
  };
  if (replacer.MatchesBytes()) {
    edit.bytes = [&replacer](std::string_view value, std::string& now) {
      return replacer.ReplaceBytes(value, now);
    };
  }
  const PlainRewrite rewrite = RewritePlainAttributes(
      text, MarkupStart(text),
      [&path](std::span<const PlainElement> elements, std::string_view attribute) {
        return path.SelectsAttribute(elements, attribute);
      },
      edit);
  if (rewrite != PlainRewrite::kNotPlain) return true;
  replacer.Restart();  // the parse does it again
  return false;
}

std::string XPathRule::ApplyInPieces(std::string text) {
  const size_t markup = MarkupStart(text);
  std::vector<XmlNode> selected;
  auto edit = [&](XmlNode piece) {
    // The root element comes first, shown without its content: a query that selects it needs
    // the whole document.
    if (piece.Parent().GetKind() == XmlNode::Kind::Document) {
      if (path_->Selects(piece)) throw RootSelected();  // stops the reading at its start tag
      // A reading that a limit of the parser stopped starts again with the limit lifted: what
      // the first one replaced does not count.
      replacer_->Restart();
    }
    selected.clear();
    path_->Collect(piece, selected);
    for (const XmlNode& node : selected) replacer_->Visit(node);
  };
  try {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    result.append(text, 0, markup);
    switch (XmlDocument::RewriteInPieces(std::string_view(text).substr(markup), edit, result)) {
      case XmlDocument::Rewrite::kRewritten:
        return result;
      case XmlDocument::Rewrite::kUnchanged:
        return text;
      case XmlDocument::Rewrite::kWholeDocumentNeeded:
        break;
    }
  } catch (const RootSelected&) {
  } catch (const XmlError& error) {
    throw RuleError(error.what());
  }
  // Not well-formed, with a document type declaration, or the root element selected: the whole
  // document decides.
  return ApplyToWholeDocument(std::move(text));
}

std::string XPathRule::ApplyToWholeDocument(std::string text) {
  replacer_->Restart();  // what a reading in pieces replaced before it gave up is done again here
  try {
    const size_t markup = MarkupStart(text);
    const XmlDocument document = XmlDocument::FromText(std::string_view(text).substr(markup));
    const std::vector<XmlNode> selection = document.SelectNodes(query_);
    if (selection.empty()) return text;
    for (const XmlNode& node : selection) replacer_->Visit(node);
    document.WriteEdited(text, markup);  // the result takes the source's memory
    return text;
  } catch (const XmlError& error) {
    throw RuleError(error.what());
  }
}

std::string ApplyXPathRule(std::string text, std::string_view find, std::string_view replacement,
                           std::string_view query, bool ignoreCase) {
  return XPathRule(find, replacement, query, ignoreCase).Apply(std::move(text));
}

std::string ApplyXPathRuleToWholeDocument(std::string text, std::string_view find,
                                          std::string_view replacement, std::string_view query,
                                          bool ignoreCase) {
  return XPathRule(find, replacement, query, ignoreCase).ApplyToWholeDocument(std::move(text));
}

}  // namespace textmason
