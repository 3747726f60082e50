// XmlDocument::RewriteInPieces: a document parsed, edited and written one child of its root
// element at a time.

#include <exception>
#include <optional>

#include "platform/CodePage.h"
#include "storage/XmlDocument.h"
#include "storage/XmlEditLog.h"
#include "storage/XmlParser.h"
#include "storage/XmlSplice.h"

namespace textmason {

// Each child of the root element is edited, written and freed as soon as it is complete, so that
// only one of them is in memory at a time.
class XmlDocument::PieceWriter {
 public:
  PieceWriter(std::string_view text, const std::function<void(XmlNode)>& edit, std::string& out)
      : text_(text), edit_(edit), out_(out), outStart_(out.size()) {}

  Rewrite Run() {
    OwnedXmlDoc doc = ParseXml({.bytes = text_,
                                .encoding = kCodePageName,
                                .prepare = [this](xmlParserCtxt* parser) { TakeOver(parser); },
                                .owner = this});
    if (error_) {
      try {
        std::rethrow_exception(error_);
      } catch (const SpliceMismatch&) {
        // The parse stopped there, so whether the text is XML at all is not known yet: the
        // whole document decides, and reports a mismatch of a well-formed one.
        return Rewrite::kWholeDocumentNeeded;
      }
    }
    if (!doc || refused_ || root_ == nullptr) return Rewrite::kWholeDocumentNeeded;
    try {
      WriteDocumentChildren(doc.get());  // what follows the root element
      writer_->Finish();
    } catch (const SpliceMismatch& mismatch) {
      ReportSpliceFallback(mismatch.what());
      return Rewrite::kWholeDocumentNeeded;
    }
    return writer_->Changed() ? Rewrite::kRewritten : Rewrite::kUnchanged;
  }

 private:
  // Called before each attempt to parse.
  void TakeOver(xmlParserCtxt* parser) {
    parser_ = parser;
    root_ = nullptr;
    rootIsEmpty_ = false;
    refused_ = false;
    error_ = nullptr;
    writer_.reset();
    edits_.Clear();
    out_.resize(outStart_);
    parserStartElement_ = parser->sax->startElementNs;
    parserEndElement_ = parser->sax->endElementNs;
    parser->sax->startElementNs = StartElement;
    parser->sax->endElementNs = EndElement;
    parser->sax->internalSubset = InternalSubset;
  }

  static PieceWriter& Self() { return *static_cast<PieceWriter*>(CurrentParseOwner()); }

  static void StartElement(void* parser, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                           int attributeCount, int defaultedCount, const xmlChar** attributes) {
    PieceWriter& self = Self();
    const int depth = self.parser_->nodeNr;
    if (depth == 1) self.Guard([&] { self.WriteRootContent(); });
    if (self.error_) return;
    self.parserStartElement_(parser, localName, prefix, uri, namespaceCount, namespaces,
                             attributeCount, defaultedCount, attributes);
    if (depth == 0 && self.parser_->nodeNr == 1) {
      self.root_ = self.parser_->node;
      self.Guard([&] { self.StartRoot(); });
    }
  }

  static void EndElement(void* parser, const xmlChar* localName, const xmlChar* prefix,
                         const xmlChar* uri) {
    PieceWriter& self = Self();
    if (self.parser_->nodeNr == 1) self.Guard([&] { self.EndRoot(); });
    if (self.error_) return;
    self.parserEndElement_(parser, localName, prefix, uri);
  }

  // A document type declaration may bring entities and attribute defaults: not for this writer.
  static void InternalSubset(void* parser, const xmlChar*, const xmlChar*, const xmlChar*) {
    Self().refused_ = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(parser));
  }

  // Runs a step of writing inside a libxml2 callback, which no exception may cross.
  template <typename Step>
  void Guard(Step step) {
    if (error_) return;
    try {
      step();
    } catch (...) {
      error_ = std::current_exception();
      xmlStopParser(parser_);
    }
  }

  // The comments and processing instructions before the root element, then its start tag.
  void StartRoot() {
    xmlDoc* doc = parser_->myDoc;
    edits_.Attach(doc);
    writer_.emplace(text_, doc, out_);
    WriteDocumentChildren(doc);
    edit_(XmlNode(root_));
    rootIsEmpty_ = writer_->WriteRootStartTag(root_);
    edits_.Clear();
  }

  // Writes and frees the children of the document other than the root element.
  void WriteDocumentChildren(xmlDoc* doc) {
    for (xmlNode* child = doc->children; child != nullptr;) {
      xmlNode* next = child->next;
      if (child != root_) {
        writer_->WriteDocumentChild(child);
        xmlUnlinkNode(child);
        xmlFreeNode(child);
      }
      child = next;
    }
  }

  // Edits, writes and frees the children of the root element so far, all of them complete.
  void WriteRootContent() {
    for (xmlNode* child = root_->children; child != nullptr;) {
      xmlNode* next = child->next;
      edit_(XmlNode(child));
      writer_->WriteNode(child);
      edits_.Clear();
      xmlUnlinkNode(child);
      xmlFreeNode(child);
      child = next;
    }
  }

  void EndRoot() {
    WriteRootContent();
    if (!rootIsEmpty_) writer_->WriteEndTag(root_);
  }

  std::string_view text_;
  const std::function<void(XmlNode)>& edit_;
  std::string& out_;
  const size_t outStart_;
  XmlEditLog edits_;
  std::optional<SpliceWriter> writer_;
  xmlParserCtxt* parser_ = nullptr;
  startElementNsSAX2Func parserStartElement_ = nullptr;
  endElementNsSAX2Func parserEndElement_ = nullptr;
  xmlNode* root_ = nullptr;
  bool rootIsEmpty_ = false;
  bool refused_ = false;
  std::exception_ptr error_;
};

XmlDocument::Rewrite XmlDocument::RewriteInPieces(std::string_view text,
                                                  const std::function<void(XmlNode)>& edit,
                                                  std::string& out) {
  return PieceWriter(text, edit, out).Run();
}

}  // namespace textmason
