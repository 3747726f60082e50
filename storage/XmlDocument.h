#pragma once
// A small owner of a libxml2 document with just the operations the program needs. Strings going
// in and out are UTF-8 unless a function says otherwise; callers convert from and to the code page.
// Parsing never loads an external entity or DTD, never touches the network and prints nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathCompExpr;

namespace textmason {

class XmlError : public Error {
 public:
  using Error::Error;
};

class XmlNode {
 public:
  enum class Kind { Element, Attribute, Text, CData, Document, EntityReference, Other };

  XmlNode() = default;
  explicit XmlNode(_xmlNode* node) : node_(node) {}
  explicit operator bool() const { return node_ != nullptr; }

  Kind GetKind() const;
  std::string Name() const;
  bool HasNamespace() const;       // an element or attribute whose name has a namespace
  XmlNode Parent() const;          // an attribute's element; the document above the root element
  XmlNode FirstChild() const;      // of an element, attribute or document; none for other kinds
  XmlNode FirstAttribute() const;  // of an element
  XmlNode NextSibling() const;

  // The data of a text or CDATA node; valid until the node changes.
  std::string_view Data() const;
  void SetData(std::string_view utf8);

  // An element's text: the data of all its text and CDATA descendants, entities included.
  std::string Text() const;

  XmlNode FirstChildElement(std::string_view name) const;
  std::vector<XmlNode> ChildElements(std::string_view name) const;
  // Appends a new element holding `utf8Text` (no text node when it is empty).
  XmlNode AppendElement(std::string_view name, std::string_view utf8Text);

  // An element's attribute without a namespace: its value, or nothing when it has none.
  std::optional<std::string> Attribute(std::string_view name) const;
  void SetAttribute(std::string_view name, std::string_view utf8Value);

 private:
  _xmlNode* node_ = nullptr;
};

// An XPath 1.0 query compiled once, to be answered in any number of documents.
class XPathQuery {
 public:
  // Throws XmlError, naming the query, when libxml2 rejects it or when it does not select nodes
  // (as an empty document shows).
  explicit XPathQuery(std::string_view utf8Query);
  XPathQuery(XPathQuery&&) noexcept;
  XPathQuery& operator=(XPathQuery&&) noexcept;
  ~XPathQuery();

  const std::string& Text() const { return text_; }

 private:
  friend class XmlDocument;
  struct Deleter {
    void operator()(_xmlXPathCompExpr* compiled) const;
  };
  std::string text_;
  std::unique_ptr<_xmlXPathCompExpr, Deleter> compiled_;
};

class XmlEditLog;

class XmlDocument {
 public:
  XmlDocument();  // an empty document: no root, every query finds nothing
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  ~XmlDocument();

  // Parses a text of the program's code page; any encoding it declares is ignored. A text that is
  // not well-formed gives an empty document. libxml2's limits on nesting and on the length of
  // texts and names are lifted up to the program's own (elements nested 2,048 deep, text nodes
  // of 1 GB). Throws XmlError, naming the limit, for a document that a limit refuses, and when
  // its internal entities would expand to an unreasonable size.
  static XmlDocument FromText(std::string_view text);
  // Parses the bytes of a file in the encoding they declare (UTF-8 without a declaration); as
  // FromText for malformed input, limits and entities.
  static XmlDocument FromBytes(std::string_view bytes);

  enum class Rewrite { kWholeDocumentNeeded, kUnchanged, kRewritten };
  // Parses a text as FromText does, holding only one piece of the document at a time: `edit` is
  // shown the root element before its content (with its attributes and no children), then each
  // child of the root element once it is complete, and may change their text before the piece
  // is written out and freed. Appends to `out` what WriteEdited would, and returns kRewritten;
  // returns kUnchanged, with `out` as it was, when no text changed. Returns
  // kWholeDocumentNeeded, with `out` unspecified, for a text that is not well-formed or has a
  // document type declaration (whose entities and defaults concern the whole document). Throws
  // as FromText.
  static Rewrite RewriteInPieces(std::string_view text, const std::function<void(XmlNode)>& edit,
                                 std::string& out);

  // Parses the bytes of a file as FromBytes does, holding only one child of the root element at a
  // time: `visit` is shown the root element before its content (with its attributes and no
  // children), then each child of the root element once it is complete, which is freed afterwards.
  // Returns false, having stopped at any point, for bytes that are not well-formed, that have a
  // document type declaration (whose entities concern the whole document) or on which `visit`
  // threw; a caller that needs to know more parses the whole document.
  static bool ReadInPieces(std::string_view bytes, const std::function<void(XmlNode)>& visit);

  XmlNode Root() const;  // the document element, or none

  // The nodes that an XPath 1.0 query selects, in document order. Throws XmlError, naming the
  // query, when libxml2 rejects it, when its result is not a node-set, and when answering it
  // would take more work than a bound in proportion to the document's size.
  std::vector<XmlNode> SelectNodes(std::string_view query) const;
  // The same for a query compiled before; throws XmlError only for the work it would take.
  std::vector<XmlNode> SelectNodes(const XPathQuery& query) const;

  // Whether the text of a node has been set since the document was made by FromText.
  bool Edited() const;
  // Writes over the text that the document was made from by FromText, which is `text` from
  // `start` on, that text with the text of each text node, CDATA section and attribute value that
  // changed since written anew: escaped as little as it needs ("&", "<" and a ">" after "]]" in
  // text; "&", "<", the quote, tab and line breaks in attribute values), line breaks as the
  // source has them, characters that the code page cannot hold as numeric character references.
  // Every other byte stays as it was. The result takes the source's memory, so that the document
  // is not held twice. Should the source and the document ever disagree, the document is written
  // out by serialisation instead, and the splice fallback observer is told.
  void WriteEdited(std::string& text, size_t start) const;

  // The document written out with a declaration, in the encoding it declares.
  std::string ToBytes() const;
  // ToBytes with each element that holds only elements laid out on lines of its own, indented;
  // texts stay as they are.
  std::string ToIndentedBytes() const;
  // The document in UTF-8 without a declaration.
  std::string ToUtf8WithoutDeclaration() const;

  // Told why an edited document had to be written by serialisation: a fault to find, which the
  // tests and the fuzzer turn into a failure. Nobody is told by default.
  static void SetSpliceFallbackObserver(std::function<void(const std::string& reason)> observer);

 private:
  explicit XmlDocument(_xmlDoc* doc, size_t sourceSize);
  std::string Dump(bool indented) const;
  struct SourceForm;
  void Serialise(const SourceForm& form, std::string& out) const;
  static void ReportSpliceFallback(const std::string& reason);

  struct Deleter {
    void operator()(_xmlDoc* doc) const;
  };
  std::unique_ptr<_xmlDoc, Deleter> doc_;
  std::unique_ptr<XmlEditLog> edits_;
  size_t sourceSize_ = 0;

  class TextWriter;
  class PieceWriter;
  class PieceReader;
};

}  // namespace textmason
