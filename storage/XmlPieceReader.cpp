// XmlDocument::ReadInPieces: a document parsed and shown one child of its root element at a time,
// each freed once shown.

#include <functional>

#include "storage/XmlDocument.h"
#include "storage/XmlParser.h"

namespace textmason {

// Parses a document and shows each child of the root element once complete, then frees it, so
// that a long document never stands in memory as a whole tree.
class XmlDocument::PieceReader {
 public:
  explicit PieceReader(const std::function<void(XmlNode)>& visit) : visit_(visit) {}

  bool Run(std::string_view bytes) {
    OwnedXmlDoc doc = ParseXml({.bytes = bytes,
                                .prepare = [this](xmlParserCtxt* parser) { TakeOver(parser); },
                                .owner = this});
    return doc && !stopped_ && root_ != nullptr;
  }

 private:
  // Called before each attempt to parse. What a first attempt showed cannot be taken back, so a
  // second one (with libxml2's limits lifted) shows nothing and the caller reads the whole tree.
  void TakeOver(xmlParserCtxt* parser) {
    parser_ = parser;
    if (attempted_) stopped_ = true;
    attempted_ = true;
    parserStartElement_ = parser->sax->startElementNs;
    parserEndElement_ = parser->sax->endElementNs;
    parser->sax->startElementNs = StartElement;
    parser->sax->endElementNs = EndElement;
    parser->sax->internalSubset = InternalSubset;
  }

  static PieceReader& Of(void*) { return *static_cast<PieceReader*>(CurrentParseOwner()); }

  static void StartElement(void* parser, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                           int attributeCount, int defaultedCount, const xmlChar** attributes) {
    PieceReader& self = Of(parser);
    const int depth = self.parser_->nodeNr;
    if (depth == 1) self.VisitRootContent();
    if (self.stopped_) return;
    self.parserStartElement_(parser, localName, prefix, uri, namespaceCount, namespaces,
                             attributeCount, defaultedCount, attributes);
    if (depth == 0 && self.parser_->nodeNr == 1) {
      self.root_ = self.parser_->node;
      self.Visit(self.root_);
    }
  }

  static void EndElement(void* parser, const xmlChar* localName, const xmlChar* prefix,
                         const xmlChar* uri) {
    PieceReader& self = Of(parser);
    if (self.parser_->nodeNr == 1) self.VisitRootContent();
    if (self.stopped_) return;
    self.parserEndElement_(parser, localName, prefix, uri);
  }

  static void InternalSubset(void* parser, const xmlChar*, const xmlChar*, const xmlChar*) {
    Of(parser).Stop();
  }

  // No exception may cross a libxml2 callback: one from `visit` stops the parse.
  void Visit(xmlNode* node) {
    try {
      visit_(XmlNode(node));
    } catch (...) {
      Stop();
    }
  }

  // Shows and frees the children of the root element so far, all of them complete.
  void VisitRootContent() {
    if (root_ == nullptr) return;
    for (xmlNode* child = root_->children; child != nullptr && !stopped_;) {
      xmlNode* next = child->next;
      Visit(child);
      xmlUnlinkNode(child);
      xmlFreeNode(child);
      child = next;
    }
  }

  void Stop() {
    stopped_ = true;
    xmlStopParser(parser_);
  }

  const std::function<void(XmlNode)>& visit_;
  xmlParserCtxt* parser_ = nullptr;
  startElementNsSAX2Func parserStartElement_ = nullptr;
  endElementNsSAX2Func parserEndElement_ = nullptr;
  xmlNode* root_ = nullptr;
  bool attempted_ = false;
  bool stopped_ = false;
};

bool XmlDocument::ReadInPieces(std::string_view bytes, const std::function<void(XmlNode)>& visit) {
  PrepareLibrary();
  return PieceReader(visit).Run(bytes);
}

}  // namespace textmason
