#include "storage/XmlDocument.h"

#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <unordered_map>

#include "platform/CodePage.h"

namespace textmason {
namespace {

// --- Library set-up: silence, no external loading, the code page's own conversion table. -------

thread_local std::string gLastXmlError;

void RecordStructuredError(void*, xmlErrorPtr error) {
  if (error == nullptr || error->message == nullptr) return;
  gLastXmlError = error->message;
  while (!gLastXmlError.empty() && gLastXmlError.back() == '\n') gLastXmlError.pop_back();
  if (error->line > 0) gLastXmlError += " (line " + std::to_string(error->line) + ")";
}

void IgnoreGenericError(void*, const char*, ...) {}

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

// libxml2 conversion functions: they return the bytes written, or -2 at a character that cannot be
// converted (libxml2 then writes a numeric character reference in its place).
int CodePageToUtf8(unsigned char* out, int* outLength, const unsigned char* in, int* inLength) {
  if (in == nullptr) {
    *outLength = *inLength = 0;
    return 0;
  }
  const auto& table = Utf8Table();
  int read = 0;
  int written = 0;
  for (; read < *inLength; ++read) {
    const Utf8Form& form = table[in[read]];
    if (written + form.size > *outLength) break;
    std::memcpy(out + written, form.bytes, form.size);
    written += form.size;
  }
  *inLength = read;
  *outLength = written;
  return written;
}

int Utf8ToCodePage(unsigned char* out, int* outLength, const unsigned char* in, int* inLength) {
  if (in == nullptr) {
    *outLength = *inLength = 0;
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(in), static_cast<size_t>(*inLength));
  size_t read = 0;
  int written = 0;
  int result = 0;
  while (read < input.size() && written < *outLength) {
    // An incomplete sequence at the end waits for more input.
    if (read + Utf8SequenceLength(static_cast<uint8_t>(input[read])) > input.size()) break;
    size_t next = read;
    const int byte = FromUnicode(DecodeUtf8Char(input, next));  // U+FFFD is not in the code page
    if (byte < 0) {
      result = -2;
      break;
    }
    out[written++] = static_cast<unsigned char>(byte);
    read = next;
  }
  *inLength = static_cast<int>(read);
  *outLength = written;
  return result < 0 ? result : written;
}

struct LibraryInit {
  LibraryInit() {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
    xmlNewCharEncodingHandler(kCodePageName, CodePageToUtf8, Utf8ToCodePage);
    xmlAddEncodingAlias(kCodePageName, "CP1251");
  }
};

// Error handlers are per thread in libxml2, the rest is set once.
void PrepareLibrary() {
  static LibraryInit init;
  thread_local bool handlersSet = false;
  if (!handlersSet) {
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, RecordStructuredError);
    handlersSet = true;
  }
  gLastXmlError.clear();
}

std::string LastError() { return gLastXmlError.empty() ? "unknown error" : gLastXmlError; }

const xmlChar* ToXml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
std::string FromXml(const xmlChar* s) {
  return s == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(s));
}

struct XmlFree {
  void operator()(xmlChar* p) const { xmlFree(p); }
};
struct XPathContextFree {
  void operator()(xmlXPathContext* p) const { xmlXPathFreeContext(p); }
};
struct XPathCompFree {
  void operator()(xmlXPathCompExpr* p) const { xmlXPathFreeCompExpr(p); }
};
struct XPathObjectFree {
  void operator()(xmlXPathObject* p) const { xmlXPathFreeObject(p); }
};

// COMPACT keeps short texts (most of them whitespace between elements) inside their nodes.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// --- Entity expansion bound. ------------------------------------------------------------------
// References to internal entities stay references in the tree; reading an element's text or an
// XPath string value expands them, which for a small document can mean gigabytes. A document whose
// text would expand past this bound is refused up front.

uint64_t ExpansionLimit(size_t inputSize) { return (64ULL << 20) + 8ULL * inputSize; }

class ExpansionCounter {
 public:
  explicit ExpansionCounter(uint64_t limit) : limit_(limit) {}

  // Adds the expanded text size of a list of sibling nodes and everything below them.
  void AddNodes(xmlNode* node) {
    for (; node != nullptr && total_ <= limit_; node = node->next) AddNode(node);
  }
  bool Exceeded() const { return total_ > limit_; }

 private:
  void AddNode(xmlNode* node) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        total_ += static_cast<uint64_t>(xmlStrlen(node->content));
        break;
      case XML_ENTITY_REF_NODE:
        AddEntity(reinterpret_cast<xmlEntity*>(node->children));
        break;
      case XML_ELEMENT_NODE:
        AddNodes(reinterpret_cast<xmlNode*>(node->properties));
        AddNodes(node->children);
        break;
      case XML_ATTRIBUTE_NODE:
      case XML_DOCUMENT_NODE:
        AddNodes(node->children);
        break;
      default:
        break;
    }
  }

  void AddEntity(xmlEntity* entity) {
    if (entity == nullptr || entity->type != XML_ENTITY_DECL) return;
    auto known = sizes_.find(entity);
    if (known == sizes_.end()) {
      sizes_[entity] = 0;  // a reference loop counts nothing the second time round
      const uint64_t before = total_;
      if (entity->children != nullptr) {
        AddNodes(entity->children);
      } else {
        total_ += static_cast<uint64_t>(entity->length);
      }
      sizes_[entity] = total_ - before;
      return;
    }
    total_ += known->second;
  }

  uint64_t limit_;
  uint64_t total_ = 0;
  std::unordered_map<xmlEntity*, uint64_t> sizes_;
};

bool HasEntityDeclarations(xmlDoc* doc) {
  return (doc->intSubset != nullptr && doc->intSubset->entities != nullptr) ||
         (doc->extSubset != nullptr && doc->extSubset->entities != nullptr);
}

void CheckEntityExpansion(xmlDoc* doc, size_t inputSize) {
  if (!HasEntityDeclarations(doc)) return;
  ExpansionCounter counter(ExpansionLimit(inputSize));
  counter.AddNodes(reinterpret_cast<xmlNode*>(doc));
  if (counter.Exceeded()) {
    throw XmlError("the XML document's entities expand to more than " +
                   std::to_string(ExpansionLimit(inputSize) >> 20) + " MB of text");
  }
}

// Hands libxml2 the text in pieces, so that it converts and keeps only a piece at a time.
struct TextSource {
  std::string_view rest;

  static int Read(void* context, char* buffer, int size) {
    auto* source = static_cast<TextSource*>(context);
    const size_t n = std::min(source->rest.size(), static_cast<size_t>(size));
    std::memcpy(buffer, source->rest.data(), n);
    source->rest.remove_prefix(n);
    return static_cast<int>(n);
  }
};

struct ParserContextFree {
  void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};

// Parses `bytes` (in `encoding`, or as they declare when it is null); `prepare` may take over some
// of the parser's SAX callbacks first. Returns null for a document that is not well-formed.
xmlDoc* ParseWith(std::string_view bytes, const char* encoding, int options,
                  const std::function<void(xmlParserCtxt*)>& prepare) {
  PrepareLibrary();
  TextSource source{bytes};
  std::unique_ptr<xmlParserCtxt, ParserContextFree> parser(xmlCreateIOParserCtxt(
      nullptr, nullptr, TextSource::Read, nullptr, &source, XML_CHAR_ENCODING_NONE));
  if (!parser) throw XmlError("out of memory for parsing XML");
  xmlCtxtUseOptions(parser.get(), options);
  if (encoding != nullptr) {
    if (xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(encoding)) {
      xmlSwitchToEncoding(parser.get(), handler);
    }
    parser->encoding = xmlStrdup(ToXml(encoding));
  }
  if (prepare) prepare(parser.get());
  xmlParseDocument(parser.get());
  xmlDoc* doc = parser->myDoc;
  parser->myDoc = nullptr;
  if (!parser->wellFormed) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  return doc;
}

xmlDoc* Parse(std::string_view bytes, const char* encoding, int options) {
  xmlDoc* doc = ParseWith(bytes, encoding, options, {});
  if (doc == nullptr) return xmlNewDoc(ToXml("1.0"));
  try {
    CheckEntityExpansion(doc, bytes.size());
  } catch (...) {
    xmlFreeDoc(doc);
    throw;
  }
  return doc;
}

// The "<?xml ...?>" declaration at the very start of a text, or empty.
std::string_view DeclarationOf(std::string_view text) {
  if (text.size() < 6 || text.substr(0, 5) != "<?xml" || std::strchr(" \t\r\n", text[5]) == nullptr)
    return {};
  const size_t end = text.find("?>");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 2);
}

// Turns libxml2's UTF-8 output into the code page as it comes: characters that the code page
// cannot hold become numeric character references, and LF becomes CR LF when asked.
class CodePageWriter {
 public:
  CodePageWriter(std::string& out, bool crLf) : out_(out), crLf_(crLf) {}

  // Called by libxml2, which no exception may cross: a failure is its write error.
  static int Write(void* context, const char* data, int size) {
    try {
      static_cast<CodePageWriter*>(context)->Append(
          std::string_view(data, static_cast<size_t>(size)));
      return size;
    } catch (...) {
      return -1;
    }
  }

  void Append(std::string_view data) {
    if (!carry_.empty()) {
      // Complete the character that the previous piece cut off.
      const size_t need = Utf8SequenceLength(static_cast<uint8_t>(carry_[0])) - carry_.size();
      carry_.append(data.substr(0, need));
      if (carry_.size() < Utf8SequenceLength(static_cast<uint8_t>(carry_[0]))) return;
      size_t pos = 0;
      AppendCharacter(DecodeUtf8Char(carry_, pos));
      data.remove_prefix(std::min(need, data.size()));
      carry_.clear();
    }
    size_t i = 0;
    while (i < data.size()) {
      // Plain ASCII goes on in runs; only other characters and line breaks need a look.
      size_t run = i;
      while (run < data.size() && static_cast<uint8_t>(data[run]) < 0x80 &&
             !(crLf_ && data[run] == '\n'))
        ++run;
      out_.append(data.substr(i, run - i));
      i = run;
      if (i == data.size()) break;
      if (data[i] == '\n') {
        out_ += "\r\n";
        ++i;
      } else if (i + Utf8SequenceLength(static_cast<uint8_t>(data[i])) > data.size()) {
        carry_.assign(data.substr(i));
        return;
      } else {
        AppendCharacter(DecodeUtf8Char(data, i));
      }
    }
  }

 private:
  void AppendCharacter(char32_t character) {
    const int byte = FromUnicode(character);
    if (byte >= 0) {
      out_ += static_cast<char>(byte);
    } else {
      out_ += "&#" + std::to_string(character) + ";";
    }
  }

  std::string& out_;
  bool crLf_;
  std::string carry_;
};

bool UsesCrLf(std::string_view text) {
  const size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

}  // namespace

// --- XmlNode -----------------------------------------------------------------------------------

XmlNode::Kind XmlNode::GetKind() const {
  switch (node_->type) {
    case XML_ELEMENT_NODE:
      return Kind::Element;
    case XML_ATTRIBUTE_NODE:
      return Kind::Attribute;
    case XML_TEXT_NODE:
      return Kind::Text;
    case XML_CDATA_SECTION_NODE:
      return Kind::CData;
    case XML_DOCUMENT_NODE:
      return Kind::Document;
    case XML_ENTITY_REF_NODE:
      return Kind::EntityReference;
    default:
      return Kind::Other;
  }
}

std::string XmlNode::Name() const { return FromXml(node_->name); }

bool XmlNode::HasNamespace() const {
  return (node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) &&
         node_->ns != nullptr;
}

XmlNode XmlNode::Parent() const { return XmlNode(node_->parent); }

XmlNode XmlNode::FirstAttribute() const {
  return node_->type == XML_ELEMENT_NODE ? XmlNode(reinterpret_cast<xmlNode*>(node_->properties))
                                         : XmlNode();
}

XmlNode XmlNode::FirstChild() const {
  if (node_ == nullptr) return XmlNode();
  switch (GetKind()) {
    case Kind::Element:
    case Kind::Attribute:
    case Kind::Document:
      return XmlNode(node_->children);
    default:
      return XmlNode();  // an entity reference's children are the shared declaration
  }
}

XmlNode XmlNode::NextSibling() const { return XmlNode(node_->next); }

std::string_view XmlNode::Data() const {
  return node_->content == nullptr
             ? std::string_view()
             : std::string_view(reinterpret_cast<const char*>(node_->content));
}

void XmlNode::SetData(std::string_view utf8) {
  if (utf8.size() > static_cast<size_t>(INT32_MAX)) throw XmlError("text too long for XML");
  xmlNodeSetContentLen(node_, reinterpret_cast<const xmlChar*>(utf8.data()),
                       static_cast<int>(utf8.size()));
}

std::string XmlNode::Text() const {
  std::unique_ptr<xmlChar, XmlFree> content(xmlNodeGetContent(node_));
  return FromXml(content.get());
}

XmlNode XmlNode::FirstChildElement(std::string_view name) const {
  for (XmlNode child = FirstChild(); child; child = child.NextSibling()) {
    if (child.GetKind() == Kind::Element && child.Name() == name) return child;
  }
  return XmlNode();
}

std::vector<XmlNode> XmlNode::ChildElements(std::string_view name) const {
  std::vector<XmlNode> elements;
  for (XmlNode child = FirstChild(); child; child = child.NextSibling()) {
    if (child.GetKind() == Kind::Element && child.Name() == name) elements.push_back(child);
  }
  return elements;
}

XmlNode XmlNode::AppendElement(std::string_view name, std::string_view utf8Text) {
  const std::string elementName(name);
  xmlNode* element = xmlNewDocNode(node_->doc, nullptr, ToXml(elementName.c_str()), nullptr);
  if (!utf8Text.empty()) {
    xmlNode* text = xmlNewDocTextLen(node_->doc, reinterpret_cast<const xmlChar*>(utf8Text.data()),
                                     static_cast<int>(utf8Text.size()));
    xmlAddChild(element, text);
  }
  return XmlNode(xmlAddChild(node_, element));
}

std::optional<std::string> XmlNode::Attribute(std::string_view name) const {
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return std::nullopt;
  const std::string attributeName(name);
  std::unique_ptr<xmlChar, XmlFree> value(xmlGetNoNsProp(node_, ToXml(attributeName.c_str())));
  if (!value) return std::nullopt;
  return FromXml(value.get());
}

void XmlNode::SetAttribute(std::string_view name, std::string_view utf8Value) {
  const std::string attributeName(name), value(utf8Value);
  xmlSetProp(node_, ToXml(attributeName.c_str()), ToXml(value.c_str()));
}

// --- XmlDocument -------------------------------------------------------------------------------

void XmlDocument::Deleter::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

XmlDocument::XmlDocument() : doc_(xmlNewDoc(ToXml("1.0"))) {}
XmlDocument::XmlDocument(_xmlDoc* doc) : doc_(doc) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlDocument::SourceForm XmlDocument::SourceForm::Of(std::string_view text) {
  SourceForm form;
  form.declaration = DeclarationOf(text);
  form.usesCrLf = UsesCrLf(text);
  form.endsWithLineBreak = !text.empty() && (text.back() == '\n' || text.back() == '\r');
  return form;
}

XmlDocument XmlDocument::FromText(std::string_view text) {
  XmlDocument document(Parse(text, kCodePageName, kParseOptions | XML_PARSE_IGNORE_ENC));
  document.source_ = SourceForm::Of(text);
  return document;
}

XmlDocument XmlDocument::FromBytes(std::string_view bytes) {
  return XmlDocument(Parse(bytes, nullptr, kParseOptions));
}

XmlNode XmlDocument::Root() const { return XmlNode(xmlDocGetRootElement(doc_.get())); }

std::vector<XmlNode> XmlDocument::SelectNodes(std::string_view query) const {
  PrepareLibrary();
  const std::string expression(query);
  std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(doc_.get()));
  if (!context) throw XmlError("out of memory for an XPath query");
  std::unique_ptr<xmlXPathCompExpr, XPathCompFree> compiled(
      xmlXPathCtxtCompile(context.get(), ToXml(expression.c_str())));
  if (!compiled) throw XmlError("invalid XPath query '" + expression + "': " + LastError());
  std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
      xmlXPathCompiledEval(compiled.get(), context.get()));
  if (!result) throw XmlError("XPath query '" + expression + "' failed: " + LastError());
  if (result->type != XPATH_NODESET)
    throw XmlError("XPath query '" + expression + "' does not select nodes");

  std::vector<XmlNode> nodes;
  if (result->nodesetval != nullptr) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNode* node = result->nodesetval->nodeTab[i];
      // Namespace nodes are not real tree nodes in libxml2, and hold no replaceable text.
      if (node != nullptr && node->type != XML_NAMESPACE_DECL) nodes.emplace_back(node);
    }
  }
  return nodes;
}

// Writes a document, or a document one piece at a time, in the form of its source text.
class XmlDocument::TextWriter {
 public:
  TextWriter(std::string& out, const SourceForm& form)
      : out_(out), form_(form), encoder_(out, form.usesCrLf) {
    out_.clear();
    if (!form_.declaration.empty()) {
      out_ += form_.declaration;
      encoder_.Append("\n");
    }
    save_ = xmlSaveToIO(CodePageWriter::Write, nullptr, &encoder_, "UTF-8", XML_SAVE_NO_DECL);
    if (save_ == nullptr) throw XmlError("cannot write the XML document: " + LastError());
  }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() {
    if (save_ != nullptr) xmlSaveClose(save_);
  }

  void WriteDocument(xmlDoc* doc) {
    if (xmlSaveDoc(save_, doc) < 0) Fail();
  }
  void WriteNode(xmlNode* node) {
    if (xmlSaveTree(save_, node) < 0) Fail();
  }
  // Text written directly, after everything that libxml2 holds for writing.
  void WriteUtf8(std::string_view text) {
    Flush();
    encoder_.Append(text);
  }
  // The output so far, for changing its end.
  std::string& FlushedOutput() {
    Flush();
    return out_;
  }

  void Finish() {
    const int closed = xmlSaveClose(save_);
    save_ = nullptr;
    if (closed < 0) Fail();
    if (!form_.endsWithLineBreak && !out_.empty() && out_.back() == '\n') {
      out_.pop_back();
      if (form_.usesCrLf && !out_.empty() && out_.back() == '\r') out_.pop_back();
    }
  }

 private:
  void Flush() {
    if (xmlSaveFlush(save_) < 0) Fail();
  }
  [[noreturn]] void Fail() { throw XmlError("cannot write the XML document: " + LastError()); }

  std::string& out_;
  const SourceForm& form_;
  CodePageWriter encoder_;
  xmlSaveCtxt* save_ = nullptr;
};

void XmlDocument::WriteText(std::string& text) const {
  PrepareLibrary();
  TextWriter writer(text, source_);
  writer.WriteDocument(doc_.get());
  writer.Finish();
}

// Parses a document and writes it out as it goes: each child of the root element is written and
// freed as soon as the next one starts, so that only one of them is in memory at a time. The root
// element's start tag is written before its content as an empty element "<root .../>", whose end
// becomes ">" once content follows.
class XmlDocument::PieceWriter {
 public:
  PieceWriter(std::string_view text, const std::function<void(XmlNode)>& edit, std::string& out)
      : text_(text), form_(SourceForm::Of(text)), edit_(edit), writer_(out, form_) {}

  bool Run() {
    std::unique_ptr<xmlDoc, Deleter> doc(
        ParseWith(text_, kCodePageName, kParseOptions | XML_PARSE_IGNORE_ENC,
                  [this](xmlParserCtxt* parser) { TakeOver(parser); }));
    if (error_) std::rethrow_exception(error_);
    if (!doc || refused_ || root_ == nullptr) return false;
    WriteDocumentChildren(doc.get());  // what follows the root element
    writer_.Finish();
    return true;
  }

 private:
  void TakeOver(xmlParserCtxt* parser) {
    parser_ = parser;
    parser->_private = this;
    parserStartElement_ = parser->sax->startElementNs;
    parserEndElement_ = parser->sax->endElementNs;
    parser->sax->startElementNs = StartElement;
    parser->sax->endElementNs = EndElement;
    parser->sax->internalSubset = InternalSubset;
  }

  static PieceWriter& Of(void* parser) {
    return *static_cast<PieceWriter*>(static_cast<xmlParserCtxt*>(parser)->_private);
  }

  static void StartElement(void* parser, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                           int attributeCount, int defaultedCount, const xmlChar** attributes) {
    PieceWriter& self = Of(parser);
    const int depth = self.parser_->nodeNr;
    if (depth == 0) self.Guard([&] { self.WriteDocumentChildren(self.parser_->myDoc); });
    if (depth == 1) self.Guard([&] { self.WriteRootContent(); });
    if (self.error_) return;
    self.parserStartElement_(parser, localName, prefix, uri, namespaceCount, namespaces,
                             attributeCount, defaultedCount, attributes);
    if (depth == 0 && self.parser_->nodeNr == 1) {
      self.root_ = self.parser_->node;
      self.Guard([&] { self.WriteRootStart(); });
    }
  }

  static void EndElement(void* parser, const xmlChar* localName, const xmlChar* prefix,
                         const xmlChar* uri) {
    PieceWriter& self = Of(parser);
    const bool rootEnds = self.parser_->nodeNr == 1;
    if (rootEnds) self.Guard([&] { self.WriteRootEnd(); });
    if (self.error_) return;
    self.parserEndElement_(parser, localName, prefix, uri);
  }

  // A document type declaration may bring entities and attribute defaults: not for this writer.
  static void InternalSubset(void* parser, const xmlChar*, const xmlChar*, const xmlChar*) {
    Of(parser).refused_ = true;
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

  // Comments and processing instructions beside the root element, each followed by a line break.
  void WriteDocumentChildren(xmlDoc* doc) {
    for (xmlNode* child = doc->children; child != nullptr;) {
      xmlNode* next = child->next;
      if (child != root_) {
        writer_.WriteNode(child);
        writer_.WriteUtf8("\n");
        xmlUnlinkNode(child);
        xmlFreeNode(child);
      }
      child = next;
    }
  }

  void WriteRootStart() {
    edit_(XmlNode(root_));
    writer_.WriteNode(root_);  // no content yet: "<root .../>"
  }

  // Writes and frees the children of the root element so far, all of them complete.
  void WriteRootContent() {
    for (xmlNode* child = root_->children; child != nullptr;) {
      xmlNode* next = child->next;
      if (!rootHasContent_) {
        std::string& out = writer_.FlushedOutput();
        if (!out.ends_with("/>")) throw XmlError("cannot write the XML document's root element");
        out.resize(out.size() - 2);
        out += '>';
        rootHasContent_ = true;
      }
      edit_(XmlNode(child));
      writer_.WriteNode(child);
      xmlUnlinkNode(child);
      xmlFreeNode(child);
      child = next;
    }
  }

  void WriteRootEnd() {
    WriteRootContent();
    std::string end;
    if (rootHasContent_) {
      end = "</";
      if (root_->ns != nullptr && root_->ns->prefix != nullptr) {
        end += FromXml(root_->ns->prefix) + ":";
      }
      end += FromXml(root_->name) + ">";
    }
    writer_.WriteUtf8(end + "\n");
  }

  std::string_view text_;
  SourceForm form_;
  const std::function<void(XmlNode)>& edit_;
  TextWriter writer_;
  xmlParserCtxt* parser_ = nullptr;
  startElementNsSAX2Func parserStartElement_ = nullptr;
  endElementNsSAX2Func parserEndElement_ = nullptr;
  xmlNode* root_ = nullptr;
  bool rootHasContent_ = false;
  bool refused_ = false;
  std::exception_ptr error_;
};

bool XmlDocument::RewriteInPieces(std::string_view text, const std::function<void(XmlNode)>& edit,
                                  std::string& out) {
  PrepareLibrary();
  return PieceWriter(text, edit, out).Run();
}

// Parses a document and shows each child of the root element once complete, then frees it, so
// that a long document never stands in memory as a whole tree.
class XmlDocument::PieceReader {
 public:
  explicit PieceReader(const std::function<void(XmlNode)>& visit) : visit_(visit) {}

  bool Run(std::string_view bytes) {
    std::unique_ptr<xmlDoc, Deleter> doc(ParseWith(
        bytes, nullptr, kParseOptions, [this](xmlParserCtxt* parser) { TakeOver(parser); }));
    return doc && !stopped_ && root_ != nullptr;
  }

 private:
  void TakeOver(xmlParserCtxt* parser) {
    parser_ = parser;
    parser->_private = this;
    parserStartElement_ = parser->sax->startElementNs;
    parserEndElement_ = parser->sax->endElementNs;
    parser->sax->startElementNs = StartElement;
    parser->sax->endElementNs = EndElement;
    parser->sax->internalSubset = InternalSubset;
  }

  static PieceReader& Of(void* parser) {
    return *static_cast<PieceReader*>(static_cast<xmlParserCtxt*>(parser)->_private);
  }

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
  bool stopped_ = false;
};

bool XmlDocument::ReadInPieces(std::string_view bytes, const std::function<void(XmlNode)>& visit) {
  PrepareLibrary();
  return PieceReader(visit).Run(bytes);
}

std::string XmlDocument::ToBytes() const { return Dump(false); }

std::string XmlDocument::ToIndentedBytes() const { return Dump(true); }

std::string XmlDocument::Dump(bool indented) const {
  PrepareLibrary();
  xmlChar* memory = nullptr;
  int size = 0;
  const char* encoding =
      doc_->encoding != nullptr ? reinterpret_cast<const char*>(doc_->encoding) : "UTF-8";
  xmlDocDumpFormatMemoryEnc(doc_.get(), &memory, &size, encoding, indented ? 1 : 0);
  std::unique_ptr<xmlChar, XmlFree> owned(memory);
  if (memory == nullptr) throw XmlError("cannot write the XML document: " + LastError());
  return std::string(reinterpret_cast<const char*>(memory), static_cast<size_t>(size));
}

std::string XmlDocument::ToUtf8WithoutDeclaration() const {
  PrepareLibrary();
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
  if (!buffer) throw XmlError("out of memory for writing an XML document");
  xmlSaveCtxt* save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL);
  if (save == nullptr) throw XmlError("cannot write the XML document: " + LastError());
  const long written = xmlSaveDoc(save, doc_.get());
  if (xmlSaveClose(save) < 0 || written < 0)
    throw XmlError("cannot write the XML document: " + LastError());
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace textmason
