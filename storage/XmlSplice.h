#pragma once
// Writing a parsed and edited document back as its source text, with only the changed texts
// written anew. Not for use outside storage/.

#include <libxml/tree.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "storage/XmlEditLog.h"

namespace textmason {

// The source text and the document do not agree where the writer expected them to: a fault of
// the writer, never of the document (which libxml2 has read). The caller serialises instead.
class SpliceMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SpliceOutput;

// The kinds of text a splice writes anew: how they are escaped and read differs.
enum class TextKind { kContent, kCData, kAttribute, kTokenizedAttribute };

// The line break that a source uses, for line breaks in new texts: CR LF when its first line
// ends with one, else LF.
std::string_view SourceLineBreak(std::string_view source);

// Writes the new text of a changed text node, CDATA section or attribute value in place of its
// source: the places that changed escaped as little as they need, the source of the characters
// that did not (references and line breaks included) kept as it was.
class ChangedTextWriter {
 public:
  // `source` is the whole text the texts come from; new line breaks are written as it has them.
  explicit ChangedTextWriter(std::string_view source);

  // Whether a parser reads `source` as `expected`.
  bool ReadsAs(std::string_view source, TextKind kind, std::string_view expected);
  // What takes the place of `span`, the source of a text of `kind` (in quotes `quote` for an
  // attribute value) whose text had the fingerprint `original` (TextFingerprint) and is now
  // `now`; valid until the next call. Throws SpliceMismatch when the span does not read as the
  // original text, or when what it writes would not read as `now`.
  std::string_view Write(std::string_view span, TextKind kind, char quote, uint64_t original,
                         std::string_view now);
  // The same for a span that a parser reads as `old`, as the caller has made sure; throws
  // SpliceMismatch only for the new text.
  std::string_view WriteRead(std::string_view span, TextKind kind, char quote, std::string_view old,
                             std::string_view now);

 private:
  template <typename Read>
  bool ReadText(std::string_view source, TextKind kind, Read read);
  bool HasMarkup(std::string_view span, TextKind kind) const;
  bool KeepsSource(std::string_view span, TextKind kind) const;
  std::string_view WriteNew(std::string_view span, TextKind kind, char quote, bool keepSource,
                            std::string_view now);
  void AppendNew(std::string_view text, TextKind kind, char quote);
  void AppendKept(std::string_view source, std::string_view decoded, TextKind kind, char quote);
  void WriteKeepingSource(std::string_view span, TextKind kind, std::string_view now, char quote);
  [[noreturn]] void Mismatch(const char* what) const;

  std::string_view lineBreak_;  // the source's own, for line breaks in new texts
  bool keptCr_ = false;         // the last bytes written are a CR of the source
  std::string decoded_, expected_, escaped_, old_;  // reused for every text
};

// Walks the source text of a document in step with its nodes, in document order, and writes the
// source with the text of every changed text node, CDATA section and attribute value replaced
// by its new text: the places that changed escaped as little as they need, the source of the
// characters that did not (references and line breaks included) and every other byte copied as
// they were. Each
// text's source is checked against the node's text before it is kept (or against the fingerprint
// of its first text before it is replaced), and each new text against what a parser would read
// from it. Throws SpliceMismatch where they differ.
// The nodes are given from the start of the document on, each once and in order, the root
// element whole or as its start tag, its children and its end tag.
class SpliceWriter {
 public:
  // `source` is the text `doc` was parsed from (in the code page), `out` receives the result
  // after what it holds. A document without changes leaves `out` as it was (see Changed()).
  // The writer takes no copy of the source.
  SpliceWriter(std::string_view source, xmlDoc* doc, std::string& out);
  // Writes the result over the source, which is `text` from `sourceStart` on, and leaves `text`
  // holding what stood before the source followed by the result once Finish() returns with
  // Changed(); after a throw, `text` from `sourceStart` on is neither source nor result.
  SpliceWriter(std::string& text, size_t sourceStart, xmlDoc* doc);
  ~SpliceWriter();
  SpliceWriter(const SpliceWriter&) = delete;
  SpliceWriter& operator=(const SpliceWriter&) = delete;

  // A child of the document: its document type declaration, a comment or processing
  // instruction, or the root element whole.
  void WriteDocumentChild(xmlNode* node);
  // The root element's start tag, for a root element whose children come one by one; returns
  // true for an empty-element tag ("<a/>"), which has no children and no end tag.
  bool WriteRootStartTag(xmlNode* root);
  // A child of an element, whole.
  void WriteNode(xmlNode* node);
  void WriteEndTag(xmlNode* element);
  // After the last child of the document: the rest of the source, when anything changed.
  void Finish();

  // Whether a text was written anew; until then nothing was written to `out`.
  bool Changed() const { return changed_; }

 private:
  void Start();
  void WriteElement(xmlNode* element);
  bool WriteStartTag(xmlNode* element);
  void WriteAttributeValue(xmlAttr* attribute, const xmlNode* element, size_t end, char quote);
  void WriteText(xmlNode* node, size_t start, size_t end, TextKind kind, char quote = '"');
  void Replace(size_t start, size_t end, std::string_view text);

  void SkipDeclaration();
  void SkipDoctype();
  void SkipInternalSubset();
  void SkipMarkupDeclaration();
  void SkipQuoted();
  void SkipSpace();
  void SkipPast(std::string_view end, const char* what);
  void Expect(std::string_view token, const char* what);
  void ExpectReference(const xmlNode* reference);
  std::string_view ReadName();
  bool At(std::string_view token) const;
  size_t ContentTextEnd() const;
  size_t AttributeTextEnd(size_t end) const;
  size_t CDataEnd();
  bool IsTokenized(const xmlNode* element, const xmlAttr* attribute) const;
  [[noreturn]] void Mismatch(const char* what) const;

  std::string_view source_;
  xmlDoc* doc_;
  std::unique_ptr<SpliceOutput> output_;
  ChangedTextWriter texts_;
  size_t position_ = 0;  // of the walk in the source
  size_t copied_ = 0;    // the source before this is in output_, as it was or replaced
  bool changed_ = false;
};

}  // namespace textmason
