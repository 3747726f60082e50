#pragma once
// Documents of plain XML read straight from their bytes, with no parser and no tree: attribute
// values rewritten for the queries made of names, and the elements and texts of a document shown
// to a reader, on the documents that need nothing more.

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace textmason {

// An element as a scan of plain XML shows it: its name, and whether a default namespace
// declaration holds it (an unprefixed name in a query then does not match it).
struct PlainElement {
  std::string_view name;
  bool inNamespace = false;
};

// Whether an attribute without a namespace is to be rewritten: asked with its element and the
// element's ancestors (the root element first) and its name.
using PlainAttributeSelector =
    std::function<bool(std::span<const PlainElement> elements, std::string_view attribute)>;
// Edits the text of a selected attribute.
struct PlainTextEditor {
  // Given its text (UTF-8, as a parser reads it), sets `now` and returns true to give the
  // attribute that text.
  std::function<bool(std::string_view text, std::string& now)> text;
  // Optional, for an editor that works on the code page: given the value of an attribute that
  // holds no reference, tab or line break (so that it reads as its own bytes), sets `now` to new
  // bytes and returns true to give it those, the same as `text` would do with their UTF-8.
  std::function<bool(std::string_view bytes, std::string& now)> bytes;
};

// What a scan of plain XML shows of a document, in document order.
class PlainContentReader {
 public:
  // An element began: `open` is it and its ancestors, the root element first.
  virtual void StartElement(std::span<const PlainElement> open) = 0;
  // Character data or one CDATA section ("<![CDATA[...]]>") in the innermost open element, as its
  // source stands (DecodeMarkedText and DecodeCData read it as the parser does).
  virtual void Text(std::string_view source, bool cdata) = 0;
  // The innermost open element, the last of `open`, ended.
  virtual void EndElement(std::span<const PlainElement> open) = 0;

 protected:
  ~PlainContentReader() = default;
};

enum class PlainRewrite { kNotPlain, kUnchanged, kRewritten };

// Rewrites the values of the attributes that `selects` selects in the document that `text` holds
// from `start` on (in the code page), when it is plain XML: no document type declaration, names
// of ASCII letters, digits, "_", "-" and "." (and "xml:" attributes), references only to
// characters and to the five predefined entities, namespaces only as default declarations, no
// character that XML forbids, nothing near a limit of the parser. Such a document is well-formed
// for libxml2 exactly when it is for this scan, and libxml2 reads it as the scan does, so the
// result is what parsing, editing and splicing (XmlDocument::WriteEdited) would give: each
// changed value written anew as the splice writes it, every other byte as it was, the values
// that `edit` left unchanged untouched. The edits are made in place, in `text`'s own memory.
// Returns kNotPlain, with `text` as it was and `edit` perhaps called, for anything else (which
// the caller parses); kUnchanged when no value changed.
PlainRewrite RewritePlainAttributes(std::string& text, size_t start,
                                    const PlainAttributeSelector& selects,
                                    const PlainTextEditor& edit);

// Shows `reader` the elements and texts of the document that `text` holds (in the code page), when
// it is plain XML as RewritePlainAttributes takes it; libxml2 reads such a document as the reader
// is shown it. Returns false, having perhaps shown part of it, for anything else.
bool ReadPlainXml(std::string_view text, PlainContentReader& reader);

}  // namespace textmason
