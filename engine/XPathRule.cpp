#include "engine/XPathRule.h"

#include <optional>
#include <vector>

#include "engine/PatternFinder.h"
#include "engine/ReplaceAll.h"
#include "engine/RuleError.h"
#include "platform/CodePage.h"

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
  NodeReplacer(std::string_view find, std::string_view replacement, bool ignoreCase)
      : finder_(find, ignoreCase),
        replacement_(replacement),
        replacementUtf8_(ToUtf8(replacement)),
        find32_(ToUtf32(find)),
        replacement32_(ToUtf32(replacement)),
        ignoreCase_(ignoreCase) {}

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

 private:
  void ReplaceText(XmlNode node) {
    if (find32_.empty()) {
      if (node.Data() != replacementUtf8_) {
        node.SetData(replacementUtf8_);
        ++replacements_;
      }
      return;
    }
    // Most node text is held by the code page whole: search its bytes with the compiled pattern.
    if (FromUtf8Exactly(node.Data(), bytes_)) {
      if (finder_.Find(bytes_, 0) == PatternFinder::npos) return;
      replaced_.clear();
      replacements_ += ReplaceAllInto(replaced_, bytes_, finder_, replacement_);
      if (replaced_ != bytes_) node.SetData(ToUtf8(replaced_));
      return;
    }
    // Otherwise match on the Unicode text, so that the characters the code page lacks survive.
    const std::u32string text = DecodeUtf8(node.Data());
    size_t replaced = 0;
    const std::u32string result = ReplaceAll(text, find32_, replacement32_, ignoreCase_, &replaced);
    replacements_ += replaced;
    if (result != text) node.SetData(EncodeUtf8(result));
  }

  PatternFinder finder_;
  std::string replacement_, replacementUtf8_;
  std::u32string find32_, replacement32_;
  bool ignoreCase_;
  std::string bytes_, replaced_;  // reused for every node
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
                     bool ignoreCase) try
    : replacer_(std::make_unique<NodeReplacer>(UnescapeEntities(find),
                                               UnescapeEntities(replacement), ignoreCase)),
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
  return path_ ? ApplyInPieces(std::move(text)) : ApplyToWholeDocument(std::move(text));
}

std::string XPathRule::ApplyInPieces(std::string text) {
  const size_t markup = MarkupStart(text);
  std::vector<XmlNode> selected;
  auto edit = [&](XmlNode piece) {
    // The root element comes first, shown without its content: a query that selects it needs
    // the whole document.
    if (piece.Parent().GetKind() == XmlNode::Kind::Document && path_->Selects(piece)) {
      throw RootSelected();  // stops the reading at the root element's start tag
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
