#include "storage/XmlParser.h"

#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "storage/XmlDocument.h"
#include "storage/XmlEntityBound.h"

namespace textmason {
namespace {

// COMPACT keeps short texts (most of them whitespace between elements) inside their nodes.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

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

// The first error that a parse met, and whether the document type declaration was behind the
// parser by then (or the document had none).
struct FirstError {
  int code = 0;
  std::string message;  // libxml2's, with its line
  bool afterDoctype = false;
};

// Whether the prolog of a document is seen to end without a document type declaration: blanks,
// comments and processing instructions (after a UTF-8 byte-order mark), then a start tag. Bytes in
// an encoding that does not spell markup in ASCII may hold one.
bool HasNoDoctype(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (true) {
    const size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    bytes.remove_prefix(start);
    std::string_view end;
    if (bytes.starts_with("<?")) {
      end = "?>";
    } else if (bytes.starts_with("<!--")) {
      end = "-->";
    } else {
      return bytes.size() > 1 && bytes[0] == '<' && bytes[1] != '!';
    }
    const size_t found = bytes.find(end, 2);
    if (found == std::string_view::npos) return false;
    bytes.remove_prefix(found + end.size());
  }
}

// A limit of libxml2 that refused a document.
struct Limit {
  const char* what;
  bool liftable;         // the lifted parse allows more
  bool entityExpansion;  // or entities that refer to themselves, which is no limit
};

// The limits of libxml2 2.9 as its messages name them (some messages put a kind of error first:
// "internal error: Huge input lookup").
std::optional<Limit> LimitOf(const FirstError& error) {
  const std::string_view message = error.message;
  if (error.code == XML_ERR_NAME_TOO_LONG) {
    return Limit{"the length of a name or literal", true, false};
  }
  const struct {
    std::string_view start;
    Limit limit;
  } kLimits[] = {
      {"Excessive depth in document", {"the nesting of elements", true, false}},
      {"xmlSAX2Characters: huge text node", {"the length of a text", true, false}},
      {"CData section too big", {"the length of a CDATA section", true, false}},
      {"AttValue length too long", {"the length of an attribute value", true, false}},
      {"Comment too big", {"the length of a comment", true, false}},
      {"Huge input lookup", {"the length of a piece of markup", true, false}},
      {"entity value too long", {"the length of an entity value", false, false}},
      {"xmlParseElementChildrenContentDecl : depth",
       {"the nesting of a content model", false, false}},
      {"Detected an entity reference loop", {"entity expansion", false, true}},
  };
  for (const auto& known : kLimits) {
    if (message.find(known.start) != std::string_view::npos) return known.limit;
  }
  if (error.code == XML_ERR_PI_NOT_FINISHED && message.find("too big") != std::string::npos) {
    return Limit{"the length of a processing instruction", true, false};
  }
  return std::nullopt;
}

[[noreturn]] void ThrowLimit(const Limit& limit, const FirstError& error) {
  throw XmlError("the XML document exceeds the XML parser's limit on " + std::string(limit.what) +
                 " (libxml2: " + error.message + ")");
}

// What one attempt to parse keeps beside libxml2's parser: the program's own bounds when
// libxml2's are lifted, and what the first error needs to be judged.
class ParseAttempt {
 public:
  ParseAttempt(const ParseRequest& request, bool lifted)
      : request_(request), lifted_(lifted), noDoctype_(HasNoDoctype(request.bytes)) {}

  // Takes over the SAX callbacks that keep watch, after `prepare` has taken over its own.
  void Install(xmlParserCtxt* parser) {
    parser_ = parser;
    xmlSAXHandler& sax = *parser->sax;
    internalSubset_ = std::exchange(sax.internalSubset, InternalSubset);
    externalSubset_ = std::exchange(sax.externalSubset, ExternalSubset);
    if (!lifted_) return;
    startElement_ = std::exchange(sax.startElementNs, StartElement);
    endElement_ = std::exchange(sax.endElementNs, EndElement);
    characters_ = std::exchange(sax.characters, Characters);
    ignorableWhitespace_ = std::exchange(sax.ignorableWhitespace, IgnorableWhitespace);
    cdataBlock_ = std::exchange(sax.cdataBlock, CDataBlock);
  }

  static void OnError(void* attempt, const xmlError& error) {
    static_cast<ParseAttempt*>(attempt)->NoteError(error);
  }

  const std::optional<FirstError>& First() const { return first_; }
  const std::string& OwnLimit() const { return ownLimit_; }
  void* Owner() const { return request_.owner; }

  static thread_local ParseAttempt* current;

 private:
  void NoteError(const xmlError& error) {
    if (first_ || error.level < XML_ERR_ERROR) return;
    std::string message = error.message != nullptr ? error.message : "";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (error.line > 0) message += ", line " + std::to_string(error.line);
    first_ = FirstError{error.code, std::move(message), DoctypeBehind()};
  }

  bool DoctypeBehind() const { return doctypeComplete_ || noDoctype_; }

  void Refuse(std::string reason) {
    if (ownLimit_.empty()) ownLimit_ = std::move(reason);
    xmlStopParser(parser_);
  }

  // Entities used in attribute values are expanded while the document is parsed, once each: the
  // lifted parse would do that without libxml2's bound.
  void CheckDeclaredEntities() {
    const uint64_t limit = EntityExpansionLimit(request_.bytes.size());
    xmlDoc* doc = parser_->myDoc;
    if (doc == nullptr || EntityGraph(doc->intSubset, limit).TotalExpansion() <= limit) return;
    Refuse("the XML document's entities expand to more than " + std::to_string(limit >> 20) +
           " MB of text");
  }

  // A text node grows by every piece of text that libxml2 appends to the last child.
  void CountText(xmlParserCtxt* parser, int length) {
    const xmlNode* last = parser->node != nullptr ? parser->node->last : nullptr;
    if (last != textNode_) textRun_ = 0;
    textRun_ += static_cast<uint64_t>(std::max(length, 0));
    if (textRun_ > kMaxTextNode) {
      Refuse("the XML document has a text node longer than " + std::to_string(kMaxTextNode >> 20) +
             " MB");
    }
  }
  void AfterText(xmlParserCtxt* parser) {
    textNode_ = parser->node != nullptr ? parser->node->last : nullptr;
  }

  static ParseAttempt& Of() { return *current; }
  static xmlParserCtxt* ParserOf(void* context) { return static_cast<xmlParserCtxt*>(context); }

  static void InternalSubset(void* context, const xmlChar* name, const xmlChar* publicId,
                             const xmlChar* systemId) {
    Of().internalSubset_(context, name, publicId, systemId);
  }
  static void ExternalSubset(void* context, const xmlChar* name, const xmlChar* publicId,
                             const xmlChar* systemId) {
    ParseAttempt& self = Of();
    self.externalSubset_(context, name, publicId, systemId);
    self.doctypeComplete_ = true;
    if (self.lifted_) self.CheckDeclaredEntities();
  }
  static void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                           int attributeCount, int defaultedCount, const xmlChar** attributes) {
    ParseAttempt& self = Of();
    if (++self.depth_ > kMaxNesting) {
      self.Refuse("the XML document has elements nested deeper than " +
                  std::to_string(kMaxNesting));
      return;
    }
    self.startElement_(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                       defaultedCount, attributes);
  }
  static void EndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                         const xmlChar* uri) {
    ParseAttempt& self = Of();
    --self.depth_;
    self.endElement_(context, localName, prefix, uri);
  }
  static void Characters(void* context, const xmlChar* text, int length) {
    ParseAttempt& self = Of();
    self.CountText(ParserOf(context), length);
    if (!self.ownLimit_.empty()) return;
    self.characters_(context, text, length);
    self.AfterText(ParserOf(context));
  }
  static void IgnorableWhitespace(void* context, const xmlChar* text, int length) {
    ParseAttempt& self = Of();
    self.CountText(ParserOf(context), length);
    if (!self.ownLimit_.empty()) return;
    self.ignorableWhitespace_(context, text, length);
    self.AfterText(ParserOf(context));
  }
  static void CDataBlock(void* context, const xmlChar* text, int length) {
    ParseAttempt& self = Of();
    self.CountText(ParserOf(context), length);
    if (!self.ownLimit_.empty()) return;
    self.cdataBlock_(context, text, length);
    self.AfterText(ParserOf(context));
  }

  const ParseRequest& request_;
  const bool lifted_;
  xmlParserCtxt* parser_ = nullptr;
  internalSubsetSAXFunc internalSubset_ = nullptr;
  externalSubsetSAXFunc externalSubset_ = nullptr;
  startElementNsSAX2Func startElement_ = nullptr;
  endElementNsSAX2Func endElement_ = nullptr;
  charactersSAXFunc characters_ = nullptr;
  ignorableWhitespaceSAXFunc ignorableWhitespace_ = nullptr;
  cdataBlockSAXFunc cdataBlock_ = nullptr;

  int depth_ = 0;
  const xmlNode* textNode_ = nullptr;
  uint64_t textRun_ = 0;
  const bool noDoctype_;
  bool doctypeComplete_ = false;
  std::optional<FirstError> first_;
  std::string ownLimit_;
};

thread_local ParseAttempt* ParseAttempt::current = nullptr;

// Makes an attempt the current one of this thread, and the observer of its parser errors.
class CurrentAttempt {
 public:
  explicit CurrentAttempt(ParseAttempt& attempt)
      : previous_(std::exchange(ParseAttempt::current, &attempt)) {
    SetParserErrorObserver(ParseAttempt::OnError, &attempt);
  }
  ~CurrentAttempt() {
    ParseAttempt::current = previous_;
    SetParserErrorObserver(previous_ != nullptr ? ParseAttempt::OnError : nullptr, previous_);
  }
  CurrentAttempt(const CurrentAttempt&) = delete;
  CurrentAttempt& operator=(const CurrentAttempt&) = delete;

 private:
  ParseAttempt* previous_;
};

// What an attempt to parse leaves behind: its document, and how it ended.
struct AttemptOutcome {
  OwnedXmlDoc doc;
  bool wellFormed = false;
  std::optional<FirstError> firstError;
  std::string ownLimit;
};

AttemptOutcome ParseOnce(const ParseRequest& request, bool lifted) {
  TextSource source{request.bytes};
  std::unique_ptr<xmlParserCtxt, XmlParserFree> parser(xmlCreateIOParserCtxt(
      nullptr, nullptr, TextSource::Read, nullptr, &source, XML_CHAR_ENCODING_NONE));
  if (!parser) throw XmlError("out of memory for parsing XML");
  int options = kParseOptions | (lifted ? XML_PARSE_HUGE : 0);
  if (request.encoding != nullptr) options |= XML_PARSE_IGNORE_ENC;
  xmlCtxtUseOptions(parser.get(), options);
  if (request.encoding != nullptr) {
    if (xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(request.encoding)) {
      xmlSwitchToEncoding(parser.get(), handler);
    }
    parser->encoding = xmlStrdup(ToXml(request.encoding));
  }
  ParseAttempt attempt(request, lifted);
  if (request.prepare) request.prepare(parser.get());
  attempt.Install(parser.get());
  {
    CurrentAttempt current(attempt);
    xmlParseDocument(parser.get());
  }
  AttemptOutcome outcome;
  outcome.doc.reset(parser->myDoc);
  parser->myDoc = nullptr;
  outcome.wellFormed = parser->wellFormed != 0 && attempt.OwnLimit().empty();
  outcome.firstError = attempt.First();
  outcome.ownLimit = attempt.OwnLimit();
  return outcome;
}

// The document of a well-formed attempt, checked; null for a malformed one. Throws XmlError for
// a refusal by the program's own bounds.
OwnedXmlDoc Accept(AttemptOutcome& outcome, size_t inputSize) {
  if (!outcome.ownLimit.empty()) throw XmlError(outcome.ownLimit);
  if (!outcome.wellFormed) return nullptr;
  CheckEntityExpansion(outcome.doc.get(), inputSize);
  return std::move(outcome.doc);
}

// Whether a refusal for entity expansion concerns a document that is well-formed: libxml2 gives
// the same error for entities that refer to themselves, which no document may have.
bool EntitiesMayBeWellFormed(const AttemptOutcome& outcome) {
  xmlDoc* doc = outcome.doc.get();
  return doc == nullptr || !EntityGraph(doc->intSubset, 0).HasLoop();
}

}  // namespace

OwnedXmlDoc ParseXml(const ParseRequest& request) {
  PrepareLibrary();
  // No XML holds the character U+0000, but libxml2 may take it for the end of the input and
  // call what stands before it a document: in a single-byte text it is no XML.
  if (request.encoding != nullptr && request.bytes.find('\0') != std::string_view::npos) {
    return nullptr;
  }
  for (const bool lifted : {false, true}) {
    AttemptOutcome outcome = ParseOnce(request, lifted);
    if (outcome.wellFormed || !outcome.ownLimit.empty() || !outcome.firstError) {
      return Accept(outcome, request.bytes.size());
    }
    const FirstError& error = *outcome.firstError;
    const std::optional<Limit> limit = LimitOf(error);
    if (!limit || (limit->entityExpansion && !EntitiesMayBeWellFormed(outcome))) return nullptr;
    // The declarations of a document type are only safe to read without libxml2's bounds once
    // they have been read with them.
    if (lifted || !limit->liftable || !error.afterDoctype) ThrowLimit(*limit, error);
  }
  return nullptr;
}

void* CurrentParseOwner() {
  return ParseAttempt::current != nullptr ? ParseAttempt::current->Owner() : nullptr;
}

}  // namespace textmason
