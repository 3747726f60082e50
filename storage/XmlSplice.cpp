#include "storage/XmlSplice.h"

#include <libxml/entities.h>
#include <libxml/valid.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/CodePage.h"
#include "storage/SpliceOutput.h"
#include "storage/XmlTextDecoding.h"

namespace textmason {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters that every kind of text writes as they are: ASCII but for controls, markup and
// quotes.
bool IsPlainAscii(char c) {
  return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'' &&
         c != ']';
}

bool IsNamespaceDeclaration(std::string_view name) {
  return name == "xmlns" || name.starts_with("xmlns:");
}

// Stretches that an old and a new text have in common, in order. Where the texts differ, the
// nearest place where both go on alike is taken: a rule replaces some places of a text and leaves
// the rest between them as it was. A stretch begins and ends between characters. The search for
// each place is bounded, and so is the work for a whole text: past that, no more stretches.
class CommonStretches {
 public:
  struct Stretch {
    size_t old = 0, now = 0, size = 0;  // old[old, old + size) is now[now, now + size)
    size_t OldEnd() const { return old + size; }
  };

  CommonStretches(std::string_view old, std::string_view now)
      : old_(old), now_(now), work_(16 * (old.size() + now.size()) + (64 << 10)) {}

  // The next stretch; one of size 0 when there is none.
  Stretch Next() {
    while (i_ < old_.size() && j_ < now_.size()) {
      size_t size = Run(i_, j_, SIZE_MAX);
      while (size > 0 && !Between(i_ + size, j_ + size)) --size;
      if (size > 0) {
        const Stretch stretch{i_, j_, size};
        i_ += size;
        j_ += size;
        return stretch;
      }
      if (!FindNear() && !FindFar()) break;
    }
    return {};
  }

 private:
  static constexpr size_t kAlike = 8;       // bytes alike that make a place far on
  static constexpr size_t kNear = 48;       // bytes skipped in both together, looked at closely
  static constexpr size_t kFar = 64 << 10;  // bytes skipped in one of them, searched for

  static bool StartsCharacter(std::string_view text, size_t at) {
    return at >= text.size() || (static_cast<uint8_t>(text[at]) & 0xC0) != 0x80;
  }
  bool Between(size_t i, size_t j) const {
    return StartsCharacter(old_, i) && StartsCharacter(now_, j);
  }
  // How many bytes from old_[i] and now_[j] on are alike, up to `limit`.
  size_t Run(size_t i, size_t j, size_t limit) const {
    size_t size = 0;
    while (size < limit && i + size < old_.size() && j + size < now_.size() &&
           old_[i + size] == now_[j + size])
      ++size;
    return size;
  }
  bool Spend(size_t work) {
    if (work > work_) return false;
    work_ -= work;
    return true;
  }
  void MoveTo(size_t i, size_t j) {
    i_ = i;
    j_ = j;
  }
  // The nearest place at most kNear bytes on in both together where both go on with a character
  // alike. (A character alike by chance inside a replaced place only keeps the source of a
  // character that the new text holds there too.)
  bool FindNear() {
    if (!Spend(kNear * kNear)) return false;
    for (size_t total = 1; total <= kNear; ++total) {
      for (size_t a = 0; a <= total; ++a) {
        const size_t i = i_ + a, j = j_ + total - a;
        if (i >= old_.size() || j >= now_.size() || old_[i] != now_[j] || !Between(i, j)) continue;
        size_t size = Run(i, j, 4);
        while (size > 0 && !Between(i + size, j + size)) --size;
        if (size > 0) {
          MoveTo(i, j);
          return true;
        }
      }
    }
    return false;
  }
  // A place further on in one of them: the kAlike bytes at one of the next places of the one
  // found within kFar bytes of the other, nearest first.
  bool FindFar() {
    size_t bestOld = 0, bestNow = 0, best = SIZE_MAX;
    const auto search = [&](std::string_view in, size_t from, std::string_view what) {
      const size_t limit = std::min(in.size(), from + std::min(kFar, best));
      if (limit <= from || !Spend(limit - from)) return SIZE_MAX;
      const size_t at = in.substr(from, limit - from).find(what);
      return at == std::string_view::npos ? SIZE_MAX : at;
    };
    for (size_t skip = 0; skip <= kNear && skip < best; ++skip) {
      if (i_ + skip + kAlike <= old_.size() && StartsCharacter(old_, i_ + skip)) {
        const size_t at = search(now_, j_, old_.substr(i_ + skip, kAlike));
        if (at != SIZE_MAX && skip + at < best && Between(i_ + skip, j_ + at)) {
          best = skip + at;
          bestOld = i_ + skip;
          bestNow = j_ + at;
        }
      }
      if (j_ + skip + kAlike <= now_.size() && StartsCharacter(now_, j_ + skip)) {
        const size_t at = search(old_, i_, now_.substr(j_ + skip, kAlike));
        if (at != SIZE_MAX && skip + at < best && Between(i_ + at, j_ + skip)) {
          best = skip + at;
          bestOld = i_ + at;
          bestNow = j_ + skip;
        }
      }
    }
    if (best == SIZE_MAX) return false;
    MoveTo(bestOld, bestNow);
    return true;
  }

  std::string_view old_, now_;
  size_t i_ = 0, j_ = 0;
  size_t work_;  // left for the whole text, in bytes looked at
};

void AppendReference(std::string& out, char32_t character) {
  out += "&#" + std::to_string(static_cast<uint32_t>(character)) + ";";
}

// Appends a character in the code page, or as a numeric character reference.
void AppendCharacter(std::string& out, char32_t character) {
  const int byte = FromUnicode(character);
  if (byte >= 0) {
    out += static_cast<char>(byte);
  } else {
    AppendReference(out, character);
  }
}

// Whether a name of the source (code page) is `prefix:local` (UTF-8), or `local` when there is
// no prefix.
bool NameIs(std::string_view name, const xmlChar* prefix, const xmlChar* local) {
  const auto consume = [&name](std::string_view utf8) {
    const auto& table = Utf8Table();
    while (!utf8.empty()) {
      if (name.empty()) return false;
      const Utf8Form& form = table[static_cast<uint8_t>(name.front())];
      if (!utf8.starts_with(std::string_view(form.bytes, form.size))) return false;
      utf8.remove_prefix(form.size);
      name.remove_prefix(1);
    }
    return true;
  };
  if (prefix != nullptr) {
    if (!consume(ViewOf(prefix)) || !name.starts_with(':')) return false;
    name.remove_prefix(1);
  }
  return consume(ViewOf(local)) && name.empty();
}

const xmlChar* PrefixOf(const xmlNs* ns) { return ns != nullptr ? ns->prefix : nullptr; }

}  // namespace

std::string_view SourceLineBreak(std::string_view source) {
  const size_t lf = source.find('\n');
  return lf != std::string_view::npos && lf > 0 && source[lf - 1] == '\r' ? "\r\n" : "\n";
}

ChangedTextWriter::ChangedTextWriter(std::string_view source)
    : lineBreak_(SourceLineBreak(source)) {}

void ChangedTextWriter::Mismatch(const char* what) const {
  throw SpliceMismatch(std::string("the source and the document differ at ") + what);
}

// Hands `read` what a parser reads from the source of a text of this kind, in pieces.
template <typename Read>
bool ChangedTextWriter::ReadText(std::string_view source, TextKind kind, Read read) {
  if (kind == TextKind::kContent || kind == TextKind::kAttribute) {
    return DecodeMarkedText(source, kind == TextKind::kAttribute, read);
  }
  decoded_.clear();
  const bool decoded = kind == TextKind::kCData ? DecodeCData(source, decoded_)
                                                : DecodeMarkedTextInto(source, true, decoded_);
  if (!decoded) return false;
  if (kind == TextKind::kTokenizedAttribute) CollapseSpaces(decoded_);
  return read(std::string_view(decoded_), source);
}

// Whether a parser reads `source` as `expected`, compared as it is decoded.
bool ChangedTextWriter::ReadsAs(std::string_view source, TextKind kind, std::string_view expected) {
  const bool same = ReadText(source, kind, [&expected](std::string_view piece, std::string_view) {
    if (!expected.starts_with(piece)) return false;
    expected.remove_prefix(piece.size());
    return true;
  });
  return same && expected.empty();
}

// The bytes that take the place of a text's source once its text changed: the source must read
// as the text it had first.
std::string_view ChangedTextWriter::Write(std::string_view span, TextKind kind, char quote,
                                          uint64_t original, std::string_view now) {
  const bool keepSource = KeepsSource(span, kind);
  old_.clear();
  TextFingerprint was;
  if (!ReadText(span, kind,
                [&](std::string_view piece, std::string_view) {
                  was.Add(piece);
                  if (keepSource) old_.append(piece);
                  return true;
                }) ||
      was.Value() != original) {
    Mismatch("a text");
  }
  return WriteNew(span, kind, quote, keepSource, now);
}

std::string_view ChangedTextWriter::WriteRead(std::string_view span, TextKind kind, char quote,
                                              std::string_view old, std::string_view now) {
  const bool keepSource = KeepsSource(span, kind);
  if (keepSource) old_.assign(old);
  return WriteNew(span, kind, quote, keepSource, now);
}

// The source's own bytes are kept for what the rules left, where writing them anew would change
// them.
bool ChangedTextWriter::KeepsSource(std::string_view span, TextKind kind) const {
  return kind != TextKind::kTokenizedAttribute && HasMarkup(span, kind);
}

std::string_view ChangedTextWriter::WriteNew(std::string_view span, TextKind kind, char quote,
                                             bool keepSource, std::string_view now) {
  escaped_.clear();
  keptCr_ = false;
  if (kind == TextKind::kCData) escaped_ += kCDataStart;
  if (keepSource) {
    WriteKeepingSource(span, kind, now, quote);
  } else {
    AppendNew(now, kind, quote);
  }
  if (kind == TextKind::kCData) escaped_ += kCDataEnd;

  // The new text must read back as the node's text, as far as its kind can hold it.
  expected_.clear();
  if (kind == TextKind::kCData) {
    AppendNormalisingLineBreaks(now, expected_);
  } else {
    expected_.assign(now);
    if (kind == TextKind::kTokenizedAttribute) CollapseSpaces(expected_);
  }
  if (!ReadsAs(escaped_, kind, expected_)) Mismatch("a new text");
  return escaped_;
}

// Whether writing the source of a text anew would change bytes of it that a rule left alone:
// references, line breaks, blanks that an attribute reads as spaces, joints of CDATA sections.
bool ChangedTextWriter::HasMarkup(std::string_view span, TextKind kind) const {
  if (kind == TextKind::kCData) {
    return span.find_first_of("\r\n") != span.npos ||
           span.find(kCDataEnd) + kCDataEnd.size() != span.size();
  }
  return span.find_first_of(kind == TextKind::kContent ? "&\r\n" : "&\r\n\t") != span.npos;
}

// Appends a text written anew, escaped as far as its kind needs.
void ChangedTextWriter::AppendNew(std::string_view text, TextKind kind, char quote) {
  if (text.empty()) return;
  const bool inAttribute = kind != TextKind::kContent && kind != TextKind::kCData;
  const bool afterKeptCr = std::exchange(keptCr_, false);
  for (size_t i = 0; i < text.size();) {
    const size_t plain = i;
    while (i < text.size() && IsPlainAscii(text[i])) ++i;
    if (i > plain) {
      escaped_.append(text, plain, i - plain);
      continue;
    }
    const bool first = i == 0;
    const char32_t c = DecodeUtf8Char(text, i);
    if (c == '\n' && !inAttribute) {
      // A CR kept just before and an LF would read as one line break.
      escaped_ += first && afterKeptCr ? "\r\n" : lineBreak_;
    } else if (kind == TextKind::kCData) {
      if (c == '>' && escaped_.ends_with("]]")) escaped_ += "]]><![CDATA[";
      if (FromUnicode(c) < 0)
        Mismatch("a character that a CDATA section in the code page cannot hold");
      AppendCharacter(escaped_, c);
    } else if (c == '&') {
      escaped_ += "&amp;";
    } else if (c == '<') {
      escaped_ += "&lt;";
    } else if (c == '>' && !inAttribute && escaped_.ends_with("]]")) {
      escaped_ += "&gt;";
    } else if (c == '\r' || (inAttribute && (c == '\n' || c == '\t'))) {
      AppendReference(escaped_, c);  // so that the next parse does not normalise it
    } else if (inAttribute && c == static_cast<char32_t>(quote)) {
      escaped_ += quote == '"' ? "&quot;" : "&apos;";
    } else {
      AppendCharacter(escaped_, c);
    }
  }
}

// Appends the source of characters that a rule left alone (`decoded`, as read): as it stands,
// unless next to what precedes it, it would read otherwise ("]]>", or a CR and an LF).
void ChangedTextWriter::AppendKept(std::string_view source, std::string_view decoded, TextKind kind,
                                   char quote) {
  const bool joins = !decoded.empty() && ((escaped_.ends_with("]]") && source.starts_with('>')) ||
                                          (escaped_.ends_with(']') && source.starts_with("]>")) ||
                                          (escaped_.ends_with('\r') && source.starts_with('\n')));
  if (joins) {
    AppendNew(decoded, kind, quote);
  } else {
    escaped_ += source;
    keptCr_ = source.ends_with('\r');
  }
}

// Writes a changed text as its source, with only the places that the rules replaced written
// anew: the source of each character that the old text (old_) and the new one have in common
// stays as it was, references and line breaks included.
void ChangedTextWriter::WriteKeepingSource(std::string_view span, TextKind kind,
                                           std::string_view now, char quote) {
  CommonStretches stretches(old_, now);
  CommonStretches::Stretch stretch = stretches.Next();
  size_t oldAt = 0;    // where the piece at hand begins in the old text
  size_t written = 0;  // now[0, written) is written
  // Past the stretches that end before `at` (or at it, unless `endingThere`).
  const auto skipTo = [&](size_t at, bool endingThere) {
    while (stretch.size > 0 && (stretch.OldEnd() < at || (stretch.OldEnd() == at && !endingThere)))
      stretch = stretches.Next();
  };
  // The source of `size` bytes of the new text from `nowAt` on, after what comes before them.
  const auto keep = [&](std::string_view source, size_t nowAt, size_t size) {
    AppendNew(now.substr(written, nowAt - written), kind, quote);
    AppendKept(source, now.substr(nowAt, size), kind, quote);
    written = nowAt + size;
  };
  const auto visit = [&](std::string_view piece, std::string_view source) {
    const size_t from = oldAt;
    oldAt += piece.size();
    if (piece.empty()) {
      // It reads as nothing (a joint of CDATA sections, a reference to an undeclared entity):
      // kept beside what is kept, and gone with what the rules replaced.
      skipTo(from, true);
      if (stretch.size > 0 && stretch.old <= from)
        keep(source, stretch.now + (from - stretch.old), 0);
    } else if (piece == source) {
      // Bytes that read as themselves: each is kept where a stretch holds it.
      for (size_t at = from; at < oldAt;) {
        skipTo(at, false);
        if (stretch.size == 0 || stretch.old >= oldAt) break;
        const size_t keptFrom = std::max(at, stretch.old);
        const size_t keptTo = std::min(oldAt, stretch.OldEnd());
        keep(source.substr(keptFrom - from, keptTo - keptFrom),
             stretch.now + (keptFrom - stretch.old), keptTo - keptFrom);
        at = keptTo;
      }
    } else {
      skipTo(from, false);
      if (stretch.size > 0 && stretch.old <= from && oldAt <= stretch.OldEnd())
        keep(source, stretch.now + (from - stretch.old), piece.size());
    }
    return true;
  };
  const bool read = kind == TextKind::kCData
                        ? DecodeCDataPieces(span, visit)
                        : DecodeMarkedText(span, kind != TextKind::kContent, visit);
  if (!read) Mismatch("a text");
  AppendNew(now.substr(written), kind, quote);
}

SpliceWriter::SpliceWriter(std::string_view source, xmlDoc* doc, std::string& out)
    : source_(source), doc_(doc), output_(std::make_unique<SpliceOutput>(out)), texts_(source_) {
  Start();
}

SpliceWriter::SpliceWriter(std::string& text, size_t sourceStart, xmlDoc* doc)
    : source_(std::string_view(text).substr(sourceStart)),
      doc_(doc),
      output_(std::make_unique<SpliceOutput>(text, sourceStart)),
      texts_(source_) {
  Start();
}

SpliceWriter::~SpliceWriter() = default;

void SpliceWriter::Start() { SkipDeclaration(); }

void SpliceWriter::WriteDocumentChild(xmlNode* node) {
  SkipSpace();
  switch (node->type) {
    case XML_DTD_NODE:
      SkipDoctype();
      break;
    case XML_ELEMENT_NODE:
      WriteElement(node);
      break;
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      WriteNode(node);
      break;
    default:
      Mismatch("a kind of node that a document does not hold");
  }
}

bool SpliceWriter::WriteRootStartTag(xmlNode* root) {
  SkipSpace();
  return WriteStartTag(root);
}

bool SpliceWriter::WriteStartTag(xmlNode* element) {
  Expect("<", "a start tag");
  const std::string_view name = ReadName();
  if (!NameIs(name, PrefixOf(element->ns), element->name)) Mismatch("an element's name");
  xmlAttr* attribute = element->properties;
  while (true) {
    SkipSpace();
    if (At("/>")) {
      position_ += 2;
      if (attribute != nullptr) Mismatch("the attributes of an element");
      return true;
    }
    if (At(">")) {
      ++position_;
      if (attribute != nullptr) Mismatch("the attributes of an element");
      return false;
    }
    const std::string_view attributeName = ReadName();
    SkipSpace();
    Expect("=", "an attribute");
    SkipSpace();
    if (!At("\"") && !At("'")) Mismatch("an attribute value");
    const char quote = source_[position_++];
    const size_t end = source_.find(quote, position_);
    if (end == std::string_view::npos) Mismatch("the end of an attribute value");
    // Namespace declarations are no attributes in libxml2's tree.
    if (!IsNamespaceDeclaration(attributeName)) {
      if (attribute == nullptr ||
          !NameIs(attributeName, PrefixOf(attribute->ns), attribute->name)) {
        Mismatch("an attribute's name");
      }
      WriteAttributeValue(attribute, element, end, quote);
      attribute = attribute->next;
    }
    position_ = end + 1;
  }
}

void SpliceWriter::WriteNode(xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      WriteElement(node);
      break;
    case XML_TEXT_NODE:
      WriteText(node, position_, ContentTextEnd(), TextKind::kContent);
      break;
    case XML_CDATA_SECTION_NODE: {
      const size_t start = position_;
      WriteText(node, start, CDataEnd(), TextKind::kCData);
      break;
    }
    case XML_COMMENT_NODE:
      Expect("<!--", "a comment");
      SkipPast("-->", "the end of a comment");
      break;
    case XML_PI_NODE:
      Expect("<?", "a processing instruction");
      SkipPast("?>", "the end of a processing instruction");
      break;
    case XML_ENTITY_REF_NODE:
      ExpectReference(node);
      break;
    default:
      Mismatch("a kind of node that an element does not hold");
  }
}

void SpliceWriter::WriteEndTag(xmlNode* element) {
  Expect("</", "an end tag");
  if (!NameIs(ReadName(), PrefixOf(element->ns), element->name)) Mismatch("an end tag's name");
  SkipSpace();
  Expect(">", "the end of an end tag");
}

void SpliceWriter::Finish() {
  SkipSpace();
  if (position_ != source_.size()) Mismatch("the end of the document");
  if (!changed_) return;
  output_->CopySource(source_, copied_, source_.size());
  copied_ = source_.size();
  output_->Close();
}

void SpliceWriter::WriteElement(xmlNode* element) {
  if (WriteStartTag(element)) {
    if (element->children != nullptr) Mismatch("the content of an empty element");
    return;
  }
  for (xmlNode* child = element->children; child != nullptr; child = child->next) {
    WriteNode(child);
  }
  WriteEndTag(element);
}

// An attribute's value is its text nodes and references to declared entities, in source order.
void SpliceWriter::WriteAttributeValue(xmlAttr* attribute, const xmlNode* element, size_t end,
                                       char quote) {
  const TextKind kind =
      IsTokenized(element, attribute) ? TextKind::kTokenizedAttribute : TextKind::kAttribute;
  for (xmlNode* child = attribute->children; child != nullptr; child = child->next) {
    if (child->type == XML_ENTITY_REF_NODE) {
      ExpectReference(child);
    } else if (child->type == XML_TEXT_NODE) {
      WriteText(child, position_, AttributeTextEnd(end), kind, quote);
    } else {
      Mismatch("a kind of node that an attribute does not hold");
    }
  }
  if (position_ != end) Mismatch("an attribute value");
}

// Checks a text's source against the node's text as it was; replaces it when the text changed.
void SpliceWriter::WriteText(xmlNode* node, size_t start, size_t end, TextKind kind, char quote) {
  const uint64_t original = XmlEditLog::OriginalOf(node);
  const std::string_view now = ViewOf(node->content);
  const std::string_view span = source_.substr(start, end - start);
  if (original == 0 || TextFingerprint::Of(now) == original) {
    // The text is as it was (or came back to it): the source must read as it.
    if (!texts_.ReadsAs(span, kind, now)) Mismatch("a text");
    position_ = end;
    return;
  }
  position_ = end;
  Replace(start, end, texts_.Write(span, kind, quote, original, now));
}

void SpliceWriter::Replace(size_t start, size_t end, std::string_view text) {
  output_->CopySource(source_, copied_, start);
  output_->Append(text, end);
  copied_ = end;
  changed_ = true;
}

void SpliceWriter::SkipDeclaration() {
  if (source_.starts_with("<?xml") && source_.size() > 5 && IsSpace(source_[5])) {
    SkipPast("?>", "the end of the XML declaration");
  }
}

void SpliceWriter::SkipDoctype() {
  Expect("<!DOCTYPE", "a document type declaration");
  while (position_ < source_.size()) {
    const char c = source_[position_];
    if (c == '"' || c == '\'') {
      SkipQuoted();
    } else if (c == '[') {
      ++position_;
      SkipInternalSubset();
    } else {
      ++position_;
      if (c == '>') return;
    }
  }
  Mismatch("the end of a document type declaration");
}

void SpliceWriter::SkipInternalSubset() {
  while (position_ < source_.size()) {
    if (At("]")) {
      ++position_;
      return;
    }
    if (At("<!--")) {
      SkipPast("-->", "the end of a comment");
    } else if (At("<?")) {
      SkipPast("?>", "the end of a processing instruction");
    } else if (At("<!")) {
      SkipMarkupDeclaration();
    } else {
      ++position_;  // blanks and parameter entity references
    }
  }
  Mismatch("the end of an internal subset");
}

// "<!ELEMENT ...>", "<!ATTLIST ...>", "<!ENTITY ...>", "<!NOTATION ...>": a ">" in a quoted
// literal does not end them.
void SpliceWriter::SkipMarkupDeclaration() {
  position_ += 2;
  while (position_ < source_.size()) {
    const char c = source_[position_];
    if (c == '"' || c == '\'') {
      SkipQuoted();
    } else {
      ++position_;
      if (c == '>') return;
    }
  }
  Mismatch("the end of a markup declaration");
}

void SpliceWriter::SkipQuoted() {
  const size_t end = source_.find(source_[position_], position_ + 1);
  if (end == std::string_view::npos) Mismatch("the end of a literal");
  position_ = end + 1;
}

void SpliceWriter::SkipSpace() {
  while (position_ < source_.size() && IsSpace(source_[position_])) ++position_;
}

void SpliceWriter::SkipPast(std::string_view end, const char* what) {
  const size_t found = source_.find(end, position_);
  if (found == std::string_view::npos) Mismatch(what);
  position_ = found + end.size();
}

void SpliceWriter::Expect(std::string_view token, const char* what) {
  if (!At(token)) Mismatch(what);
  position_ += token.size();
}

void SpliceWriter::ExpectReference(const xmlNode* reference) {
  Expect("&", "an entity reference");
  const size_t end = ReferenceEnd(source_, position_);
  if (end == std::string_view::npos ||
      !NameIs(source_.substr(position_, end - 1 - position_), nullptr, reference->name)) {
    Mismatch("an entity reference's name");
  }
  position_ = end;
}

std::string_view SpliceWriter::ReadName() {
  const size_t start = position_;
  while (position_ < source_.size()) {
    const char c = source_[position_];
    if (IsSpace(c) || c == '=' || c == '/' || c == '>') break;
    ++position_;
  }
  if (position_ == start) Mismatch("a name");
  return source_.substr(start, position_ - start);
}

bool SpliceWriter::At(std::string_view token) const {
  return source_.substr(position_).starts_with(token);
}

// Character data runs up to the next markup or reference to an entity; references to characters
// and to the predefined entities are part of it.
size_t SpliceWriter::ContentTextEnd() const {
  size_t i = position_;
  while (i < source_.size()) {
    const size_t special = source_.find_first_of("<&", i);
    if (special == std::string_view::npos || source_[special] == '<') {
      return special == std::string_view::npos ? source_.size() : special;
    }
    const size_t end = ReferenceEnd(source_, special);
    if (end == std::string_view::npos) return special;
    const std::string_view name = source_.substr(special + 1, end - special - 2);
    if (!name.starts_with('#') && !IsPredefined(name)) return special;
    i = end;
  }
  return i;
}

// An attribute's text runs up to the next reference to a declared entity (libxml2 drops those
// to undeclared ones) or the end of the value.
size_t SpliceWriter::AttributeTextEnd(size_t end) const {
  size_t i = position_;
  while (i < end) {
    const size_t amp = source_.substr(0, end).find('&', i);
    if (amp == std::string_view::npos) return end;
    const size_t referenceEnd = ReferenceEnd(source_, amp);
    if (referenceEnd == std::string_view::npos || referenceEnd > end) return amp;
    const std::string name(source_.substr(amp + 1, referenceEnd - amp - 2));
    if (!name.starts_with('#') && !IsPredefined(name) &&
        xmlGetDocEntity(doc_, ToXml(name.c_str())) != nullptr) {
      return amp;
    }
    i = referenceEnd;
  }
  return end;
}

// One CDATA section, or several in a row: libxml2 makes one node of them.
size_t SpliceWriter::CDataEnd() {
  if (!At(kCDataStart)) Mismatch("a CDATA section");
  size_t end = position_;
  while (source_.substr(end).starts_with(kCDataStart)) {
    const size_t close = source_.find(kCDataEnd, end + kCDataStart.size());
    if (close == std::string_view::npos) Mismatch("the end of a CDATA section");
    end = close + kCDataEnd.size();
  }
  return end;
}

// A value that the document type declares as anything but CDATA is read with its spaces
// collapsed. The element's name is taken from the node, which the start tag has been checked
// against: the source of the tag may already lie under the result.
bool SpliceWriter::IsTokenized(const xmlNode* element, const xmlAttr* attribute) const {
  xmlDtd* dtd = doc_ != nullptr ? doc_->intSubset : nullptr;
  if (dtd == nullptr || dtd->attributes == nullptr) return false;
  std::string name;
  if (const xmlChar* prefix = PrefixOf(element->ns)) name.append(ViewOf(prefix)).append(":");
  name.append(ViewOf(element->name));
  const xmlAttribute* declaration =
      xmlGetDtdQAttrDesc(dtd, ToXml(name.c_str()), attribute->name, PrefixOf(attribute->ns));
  return declaration != nullptr && declaration->atype != XML_ATTRIBUTE_CDATA;
}

void SpliceWriter::Mismatch(const char* what) const {
  throw SpliceMismatch(std::string("the source and the document differ at ") + what + " (byte " +
                       std::to_string(position_) + ")");
}

}  // namespace textmason
