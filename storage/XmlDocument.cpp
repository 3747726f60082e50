/*
 * Wraps a libxml2 tree: parsing, walking and changing nodes, bounded XPath queries and several
 * ways of writing the tree out. XmlNode is a bare pointer into a tree that XmlDocument owns, so
 * nodes must not be used after their document is gone. SetData notes each changed node in the
 * document's edit log; WriteEdited consults that log, splices the changes into the source text,
 * and falls back to serialising the whole tree when the splice reports a mismatch.
 */
#include "storage/XmlDocument.h"

#include <libxml/xmlsave.h>
#include <libxml/xpathInternals.h>

#include <cstring>

#include "platform/CodePage.h"
#include "storage/XmlCodePageWriter.h"
#include "storage/XmlEditLog.h"
#include "storage/XmlEntityBound.h"
#include "storage/XmlLibrary.h"
#include "storage/XmlParser.h"
#include "storage/XmlSplice.h"

namespace textmason {
namespace {

// One observer for the whole process, created on first use; nothing here guards it against being
// set while another thread reports.
std::function<void(const std::string&)>& SpliceFallbackObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

// How much work one XPath query may take: libxml2 counts the steps of its evaluation, and the
// text that string values read, which entities and deep nesting can multiply without bound.
uint64_t OperationLimit(size_t sourceSize) { return (16ULL << 20) + 32ULL * sourceSize; }
// A source of 1 MB may have 256 + 64 = 320 MB of string values, and by the function above 16 + 32
// = 48 Mi steps. The fixed parts keep small documents usable.
uint64_t StringValueLimit(size_t sourceSize) { return (256ULL << 20) + 64ULL * sourceSize; }
// libxml2 numbers its XPath errors from XML_XPATH_EXPRESSION_OK on.
constexpr int kOperationLimitExceeded =
    static_cast<int>(XML_XPATH_EXPRESSION_OK) + static_cast<int>(XPATH_OP_LIMIT_EXCEEDED);

// Whether a query may take the string values of elements: only in predicates and in the
// arguments of functions.
bool MayReadStringValues(std::string_view query) {
  // A plain path such as "/a/b" has neither character, which spares SelectNodes the measuring of
  // the whole document.
  return query.find_first_of("[(") != std::string_view::npos;
}

// The "<?xml ...?>" declaration at the very start of a text, or empty.
std::string_view DeclarationOf(std::string_view text) {
  // The character after "<?xml" must be white space, so that a processing instruction such as
  // "<?xml-stylesheet" is not taken for a declaration.
  if (text.size() < 6 || text.substr(0, 5) != "<?xml" || std::strchr(" \t\r\n", text[5]) == nullptr)
    return {};
  const size_t end = text.find("?>");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 2);
}

// The first LF decides for the whole text; a text with no LF counts as LF.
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
  // The type is tested first because libxml2 also passes documents off as xmlNode, whose fields
  // beyond the common links differ; ns exists only in some kinds.
  return (node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) &&
         node_->ns != nullptr;
}

XmlNode XmlNode::Parent() const { return XmlNode(node_->parent); }

XmlNode XmlNode::FirstAttribute() const {
  return node_->type == XML_ELEMENT_NODE ? XmlNode(reinterpret_cast<xmlNode*>(node_->properties))
                                         : XmlNode();
}

XmlNode XmlNode::FirstChild() const {
  // GetKind reads the node without a null test, so the empty node is answered before it. This lets
  // FirstChildElement and ChildElements be called on a missing node and find nothing.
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
  // The view points into the tree and ends at the first NUL; a node without content gives an empty
  // one.
  return node_->content == nullptr
             ? std::string_view()
             : std::string_view(reinterpret_cast<const char*>(node_->content));
}

void XmlNode::SetData(std::string_view utf8) {
  // libxml2 takes the length as an int, and a larger size would be cut by the cast below.
  if (utf8.size() > static_cast<size_t>(INT32_MAX)) throw XmlError("text too long for XML");
  // The log is told before the content is replaced, while the node still holds its old text. A
  // document without a log is changed with nothing noted.
  if (XmlEditLog* edits = XmlEditLog::Of(node_->doc)) edits->Record(node_);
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

// The edit log is not told, so an added element alone does not make the document Edited and
// WriteEdited would leave it out.
XmlNode XmlNode::AppendElement(std::string_view name, std::string_view utf8Text) {
  const std::string elementName(name);
  // The content argument stays null because libxml2 would look for entity references in it; the
  // text node made below takes "&" as it is.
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
  // libxml2 returns null for a missing attribute but an empty string for an empty one, which keeps
  // nothing and "" apart for the caller.
  std::unique_ptr<xmlChar, XmlFree> value(xmlGetNoNsProp(node_, ToXml(attributeName.c_str())));
  if (!value) return std::nullopt;
  return FromXml(value.get());
}

void XmlNode::SetAttribute(std::string_view name, std::string_view utf8Value) {
  // The copies supply the closing NUL that libxml2 needs and a string_view does not promise. As in
  // AppendElement, the edit log is not told.
  const std::string attributeName(name), value(utf8Value);
  xmlSetProp(node_, ToXml(attributeName.c_str()), ToXml(value.c_str()));
}

// --- XPathQuery --------------------------------------------------------------------------------

void XPathQuery::Deleter::operator()(_xmlXPathCompExpr* compiled) const {
  xmlXPathFreeCompExpr(compiled);
}

XPathQuery::XPathQuery(std::string_view utf8Query) : text_(utf8Query) {
  PrepareLibrary();
  compiled_.reset(xmlXPathCompile(ToXml(text_.c_str())));
  if (!compiled_) throw XmlError("invalid XPath query '" + text_ + "': " + LastError());
  // An expression such as "count(//a)" compiles but gives a number; running it on an empty
  // document makes SelectNodes throw here rather than at the first real use.
  XmlDocument().SelectNodes(*this);  // what it selects, if anything, shows only in a document
}
XPathQuery::XPathQuery(XPathQuery&&) noexcept = default;
XPathQuery& XPathQuery::operator=(XPathQuery&&) noexcept = default;
XPathQuery::~XPathQuery() = default;

// --- XmlDocument -------------------------------------------------------------------------------

void XmlDocument::Deleter::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

// Has no edit log, so Edited is false for good, and a source size of 0, which leaves queries the
// fixed part of their limits.
XmlDocument::XmlDocument() : doc_(xmlNewDoc(ToXml("1.0"))) {}
// Takes ownership of the tree. The log is attached to the tree itself, which is how SetData finds
// it from a node.
XmlDocument::XmlDocument(_xmlDoc* doc, size_t sourceSize)
    : doc_(doc), edits_(std::make_unique<XmlEditLog>()), sourceSize_(sourceSize) {
  edits_->Attach(doc_.get());
}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlDocument XmlDocument::FromText(std::string_view text) {
  ParseRequest request;
  request.bytes = text;
  // The encoding given here takes the place of the one the text declares.
  request.encoding = kCodePageName;
  OwnedXmlDoc doc = ParseXml(request);
  return XmlDocument(doc ? doc.release() : xmlNewDoc(ToXml("1.0")), text.size());
}

XmlDocument XmlDocument::FromBytes(std::string_view bytes) {
  ParseRequest request;
  request.bytes = bytes;
  OwnedXmlDoc doc = ParseXml(request);
  // A null result stands for malformed input and becomes a document without a root. The size is
  // still that of the input.
  return XmlDocument(doc ? doc.release() : xmlNewDoc(ToXml("1.0")), bytes.size());
}

XmlNode XmlDocument::Root() const { return XmlNode(xmlDocGetRootElement(doc_.get())); }

std::vector<XmlNode> XmlDocument::SelectNodes(std::string_view query) const {
  // The temporary query may go once the call returns, as the nodes found belong to the document
  // and not to the query.
  return SelectNodes(XPathQuery(query));
}

std::vector<XmlNode> XmlDocument::SelectNodes(const XPathQuery& query) const {
  PrepareLibrary();
  const std::string& expression = query.Text();
  std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(doc_.get()));
  if (!context) throw XmlError("out of memory for an XPath query");
  const uint64_t textLimit = StringValueLimit(sourceSize_);
  // Measured before the evaluation, because the step limit set below does not count the length of
  // the texts that a step reads.
  if (MayReadStringValues(expression) && StringValueSize(doc_.get(), textLimit) > textLimit) {
    throw XmlError("XPath query '" + expression + "' is refused: the elements of the document " +
                   "hold more than " + std::to_string(textLimit >> 20) +
                   " MB of text in their string values");
  }
  context->opLimit = OperationLimit(sourceSize_);
  std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
      xmlXPathCompiledEval(query.compiled_.get(), context.get()));
  // Told apart from other failures so that the message names the limit instead of a general error.
  if (!result && context->lastError.code == kOperationLimitExceeded) {
    throw XmlError("XPath query '" + expression + "' takes more than the " +
                   std::to_string(context->opLimit) + " steps allowed for this document");
  }
  if (!result) throw XmlError("XPath query '" + expression + "' failed: " + LastError());
  if (result->type != XPATH_NODESET)
    throw XmlError("XPath query '" + expression + "' does not select nodes");

  std::vector<XmlNode> nodes;
  // libxml2 may give a node-set without a table when nothing matched; the result is then empty,
  // not an error.
  if (result->nodesetval != nullptr) {
    // Alongside libxml2's own set: one array of the set's size, not the doubling one of appends.
    nodes.reserve(static_cast<size_t>(result->nodesetval->nodeNr));
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNode* node = result->nodesetval->nodeTab[i];
      // Namespace nodes are not real tree nodes in libxml2, and hold no replaceable text.
      if (node != nullptr && node->type != XML_NAMESPACE_DECL) nodes.emplace_back(node);
    }
  }
  return nodes;
}

bool XmlDocument::Edited() const { return edits_ && !edits_->Empty(); }

// What a document written by serialisation keeps of the form of its source text: its XML
// declaration as the source had it and its line breaks (CR LF or LF), also at its end.
struct XmlDocument::SourceForm {
  explicit SourceForm(std::string_view source)
      : declaration(DeclarationOf(source)),
        usesCrLf(UsesCrLf(source)),
        endsWithLineBreak(!source.empty() && (source.back() == '\n' || source.back() == '\r')) {}

  // A copy and not a view, since the splice writes over the text that the declaration was read
  // from.
  std::string declaration;
  bool usesCrLf;
  bool endsWithLineBreak;
};

void XmlDocument::WriteEdited(std::string& text, size_t start) const {
  if (!Edited()) return;
  // Taken before the splice writes over the source, for the serialisation should it fail.
  const SourceForm form(std::string_view(text).substr(start));
  try {
    SpliceWriter writer(text, start, doc_.get());
    for (xmlNode* child = doc_->children; child != nullptr; child = child->next) {
      writer.WriteDocumentChild(child);
    }
    writer.Finish();  // the text is as it was when nothing changed after all
  } catch (const SpliceMismatch& mismatch) {
    // Drops the half-written splice but keeps what stood before the source. The tree is complete
    // in itself, so nothing of the source is needed beyond the form taken above.
    text.resize(start);
    ReportSpliceFallback(mismatch.what());
    Serialise(form, text);
  }
}

void XmlDocument::SetSpliceFallbackObserver(std::function<void(const std::string&)> observer) {
  SpliceFallbackObserver() = std::move(observer);
}

void XmlDocument::ReportSpliceFallback(const std::string& reason) {
  // Tested first, because calling an empty std::function throws.
  if (SpliceFallbackObserver()) SpliceFallbackObserver()(reason);
}

// Writes a whole document by serialisation, in the form of its source text, and characters that
// the code page cannot hold as numeric character references.
class XmlDocument::TextWriter {
 public:
  TextWriter(std::string& out, const SourceForm& form)
      : out_(out),
        start_(out.size()),
        usesCrLf_(form.usesCrLf),
        endsWithLineBreak_(form.endsWithLineBreak),
        encoder_(out, usesCrLf_) {
    if (!form.declaration.empty()) {
      out_ += form.declaration;
      // Sent through the encoder, so that this line break becomes CR LF too when the source uses
      // it.
      encoder_.Append("\n");
    }
    // The save context keeps the address of encoder_, which is why the class cannot be copied. It
    // is asked for UTF-8, the encoding that CodePageWriter expects.
    save_ = xmlSaveToIO(CodePageWriter::Write, nullptr, &encoder_, "UTF-8", XML_SAVE_NO_DECL);
    if (save_ == nullptr) Fail();
  }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() {
    // Reached with an open context only when WriteDocument threw before closing it.
    if (save_ != nullptr) xmlSaveClose(save_);
  }

  void WriteDocument(xmlDoc* doc) {
    if (xmlSaveDoc(save_, doc) < 0) Fail();
    // Closing flushes what libxml2 still buffers, so a write error may show only here. The pointer
    // is cleared before the test, or the destructor would close the context a second time.
    const int closed = xmlSaveClose(save_);
    save_ = nullptr;
    if (closed < 0) Fail();
    // libxml2 ends a document with a line break even if the source had none. The comparison with
    // start_ keeps the removal from reaching into text that stood in the string before.
    if (!endsWithLineBreak_ && out_.size() > start_ && out_.back() == '\n') {
      out_.pop_back();
      if (usesCrLf_ && out_.size() > start_ && out_.back() == '\r') out_.pop_back();
    }
  }

 private:
  [[noreturn]] void Fail() { throw XmlError("cannot write the XML document: " + LastError()); }

  std::string& out_;
  size_t start_;
  bool usesCrLf_;
  bool endsWithLineBreak_;
  CodePageWriter encoder_;
  xmlSaveCtxt* save_ = nullptr;
};

void XmlDocument::Serialise(const SourceForm& form, std::string& out) const {
  PrepareLibrary();
  TextWriter(out, form).WriteDocument(doc_.get());
}

std::string XmlDocument::ToBytes() const { return Dump(false); }

std::string XmlDocument::ToIndentedBytes() const { return Dump(true); }

std::string XmlDocument::Dump(bool indented) const {
  PrepareLibrary();
  xmlChar* memory = nullptr;
  int size = 0;
  // A document that records no encoding is written as UTF-8.
  const char* encoding =
      doc_->encoding != nullptr ? reinterpret_cast<const char*>(doc_->encoding) : "UTF-8";
  xmlDocDumpFormatMemoryEnc(doc_.get(), &memory, &size, encoding, indented ? 1 : 0);
  // libxml2 allocated the block, so it is freed by libxml2's own function, also when building the
  // string throws.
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
  // The close comes first in the condition so that it runs even after a failed save: it frees the
  // context and flushes the output into the buffer, which is read only afterwards.
  if (xmlSaveClose(save) < 0 || written < 0)
    throw XmlError("cannot write the XML document: " + LastError());
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace textmason
