#include "storage/PlainXml.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Memory.h"
#include "storage/XmlSplice.h"
#include "storage/XmlTextDecoding.h"

namespace textmason {
namespace {

// Well inside libxml2's limits, which a plain document never comes near: the nesting it allows
// before its limits are lifted (256), the lengths of texts, names and the like (10 MB before, 1 GB
// after, in UTF-8, which takes at most three bytes for a byte of the code page), and the size of
// its dictionary of names (10 MB, whose overflow it reports as no memory).
constexpr size_t kMaxDepth = 200;
constexpr size_t kMaxToken = 256u << 20;
constexpr size_t kMaxName = 1024;
constexpr size_t kMaxNameBytes = 64u << 10;
constexpr size_t kMaxAttributes = 64;
// libxml2 keeps blank texts shorter than this in its dictionary too.
constexpr size_t kDictionaryBlanks = 64;

bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// What a byte is to the scan of a text: most are plain, some end a run.
enum ByteClass : uint8_t { kPlain, kLess, kAmpersand, kBracket, kDoubleQuote, kQuote, kForbidden };

// The classes of the bytes in a text, and in attribute values in either quotes.
struct ByteClasses {
  std::array<uint8_t, 256> content{}, doubleQuoted{}, quoted{};
  bool onlyControlsForbidden = true;  // every byte from 0x20 on is a character XML allows

  ByteClasses() {
    for (int b = 0; b < 256; ++b) {
      const uint8_t cls = IsXmlChar(ToUnicode(static_cast<uint8_t>(b))) ? kPlain : kForbidden;
      content[b] = doubleQuoted[b] = quoted[b] = cls;
      if (b >= 0x20 && cls != kPlain) onlyControlsForbidden = false;
    }
    for (auto* table : {&content, &doubleQuoted, &quoted}) {
      (*table)['<'] = kLess;
      (*table)['&'] = kAmpersand;
    }
    content[']'] = kBracket;
    doubleQuoted['"'] = kDoubleQuote;
    quoted['\''] = kQuote;
  }
};

const ByteClasses& Classes() {
  static const ByteClasses classes;
  return classes;
}

// The first byte of `s` from `at` on that `table` does not class as plain, or the end: where the
// only bytes that are not plain are ASCII controls, "<", "&" and `third`, sixteen bytes are looked
// at in one step.
size_t SkipPlain(std::string_view s, size_t at, const std::array<uint8_t, 256>& table, char third) {
  const auto plain = [&table](char c) { return table[static_cast<uint8_t>(c)] == kPlain; };
#if defined(__SSE2__)
  if (Classes().onlyControlsForbidden) {
    const __m128i less = _mm_set1_epi8('<'), ampersand = _mm_set1_epi8('&');
    const __m128i other = _mm_set1_epi8(third), lastControl = _mm_set1_epi8(0x1F);
    while (at + 16 <= s.size()) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
      const __m128i markup = _mm_or_si128(
          _mm_cmpeq_epi8(bytes, less),
          _mm_or_si128(_mm_cmpeq_epi8(bytes, ampersand), _mm_cmpeq_epi8(bytes, other)));
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
      const int found = _mm_movemask_epi8(_mm_or_si128(markup, control));
      if (found == 0) {
        at += 16;
        continue;
      }
      at += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
      if (!plain(s[at])) return at;
      ++at;  // a tab or a line break
    }
  }
#endif
  while (at < s.size() && plain(s[at])) ++at;
  return at;
}

// An attribute of the start tag at hand: its name and where its value stands.
struct PlainAttribute {
  std::string_view name;
  size_t valueStart = 0, valueEnd = 0;
  char quote = '"';
  bool inNamespace = false;  // "xml:..."
};

// A changed value: its source, from `start` on, of `oldSize` bytes gives way to the next `newSize`
// bytes of the new values.
struct Edit {
  size_t start;
  uint32_t oldSize, newSize;  // a value is far shorter than 4 GB (kMaxToken)
};

// Reads a document of plain XML, and stops at the first thing that is not. It edits the
// attributes that `selects` selects, and shows `reader` (when there is one) what it reads.
class PlainScan {
 public:
  PlainScan(std::string_view text, const PlainAttributeSelector& selects,
            const PlainTextEditor& edit)
      : s_(text), selects_(selects), edit_(edit), texts_(text) {
    // Room for a value changed in every record of a list of short records, in memory that is
    // touched only as far as it is used.
    edits_.reserve(text.size() / 64);
    newValues_.reserve(text.size() / 4);
  }
  PlainScan(std::string_view text, PlainContentReader& reader)
      : s_(text), selects_(kSelectsNone), edit_(kNoEdit), texts_(text), reader_(&reader) {}

  bool Run() { return Prolog() && Element() && Content() && Misc() && i_ == s_.size(); }

  std::span<const Edit> Edits() const { return edits_; }
  std::string_view NewValues() const { return newValues_; }

 private:
  bool At(std::string_view token) const { return s_.substr(i_).starts_with(token); }
  bool Take(std::string_view token) {
    if (!At(token)) return false;
    i_ += token.size();
    return true;
  }
  bool SkipSpace() {
    const size_t from = i_;
    while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
    return i_ > from;
  }

  // A name of the subset, kept in mind as libxml2's dictionary keeps it.
  std::string_view Name() {
    const size_t from = i_;
    if (i_ >= s_.size() || !IsNameStart(s_[i_])) return {};
    while (i_ < s_.size() && IsNameChar(s_[i_])) ++i_;
    const std::string_view name = s_.substr(from, i_ - from);
    return name.size() <= kMaxName && Remember(name) ? name : std::string_view();
  }
  bool Remember(std::string_view name) {
    for (std::string_view recent : recentNames_) {
      if (recent == name) return true;
    }
    recentNames_[nextRecent_++ % recentNames_.size()] = name;
    if (names_.insert(name).second) nameBytes_ += name.size();
    return nameBytes_ <= kMaxNameBytes;
  }

  // The XML declaration, as the program and most others write it, and what comes before the
  // root element.
  bool Prolog() {
    if (At("<?xml") && s_.size() > 5 && IsSpace(s_[5]) && !Declaration()) return false;
    return Misc() && At("<") && i_ + 1 < s_.size() && IsNameStart(s_[i_ + 1]);
  }
  bool Declaration() {
    i_ += 5;
    SkipSpace();
    if (!Pseudo("version", [](std::string_view v) { return v == "1.0"; })) return false;
    bool space = SkipSpace();
    if (space && At("encoding")) {
      if (!Pseudo("encoding", [](std::string_view v) {
            if (v.empty() || !IsNameStart(v[0]) || v[0] == '_') return false;
            for (char c : v) {
              if (!IsNameChar(c)) return false;
            }
            return true;
          }))
        return false;
      space = SkipSpace();
    }
    if (space && At("standalone")) {
      if (!Pseudo("standalone", [](std::string_view v) { return v == "yes" || v == "no"; }))
        return false;
      SkipSpace();
    }
    return Take("?>");
  }
  template <typename Valid>
  bool Pseudo(std::string_view name, Valid valid) {
    if (!Take(name)) return false;
    SkipSpace();
    if (!Take("=")) return false;
    SkipSpace();
    if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return false;
    const size_t end = s_.find(s_[i_], i_ + 1);
    if (end == std::string_view::npos || !valid(s_.substr(i_ + 1, end - i_ - 1))) return false;
    i_ = end + 1;
    return true;
  }

  // Blanks, comments and processing instructions, before and after the root element.
  bool Misc() {
    while (true) {
      SkipSpace();
      if (At("<!--")) {
        if (!Comment()) return false;
      } else if (At("<?")) {
        if (!ProcessingInstruction()) return false;
      } else {
        return true;
      }
    }
  }
  bool Comment() {
    const size_t from = i_;
    i_ += 4;
    const size_t dashes = s_.find("--", i_);
    if (dashes == std::string_view::npos || dashes + 2 >= s_.size() || s_[dashes + 2] != '>')
      return false;
    if (!AllowedChars(i_, dashes)) return false;
    i_ = dashes + 3;
    return i_ - from <= kMaxToken;
  }
  // A target that begins with "xml" in any case is reserved, but for the style sheet's.
  bool ProcessingInstruction() {
    const size_t from = i_;
    i_ += 2;
    const std::string_view target = Name();
    if (target.empty()) return false;
    if (target.size() >= 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l' && target != "xml-stylesheet")
      return false;
    if (!Take("?>")) {
      if (!SkipSpace()) return false;
      const size_t end = s_.find("?>", i_);
      if (end == std::string_view::npos || !AllowedChars(i_, end)) return false;
      i_ = end + 2;
    }
    return i_ - from <= kMaxToken;
  }
  bool AllowedChars(size_t from, size_t to) const {
    const auto& table = Classes().content;
    for (size_t at = from; at < to; ++at) {
      if (table[static_cast<uint8_t>(s_[at])] == kForbidden) return false;
    }
    return true;
  }

  static inline const PlainAttributeSelector kSelectsNone =
      [](std::span<const PlainElement>, std::string_view) { return false; };
  static inline const PlainTextEditor kNoEdit;

  // A start tag, at its "<". An empty-element tag closes its element at once.
  bool Element() {
    ++i_;
    const std::string_view name = Name();
    if (name.empty()) return false;
    attributes_.clear();
    bool empty = false;
    bool declaresNamespace = false;
    while (true) {
      const bool space = SkipSpace();
      if (Take(">")) break;
      if (Take("/>")) {
        empty = true;
        break;
      }
      if (!space || attributes_.size() == kMaxAttributes) return false;
      PlainAttribute attribute;
      if (!AttributeName(attribute)) return false;
      SkipSpace();
      if (!Take("=")) return false;
      SkipSpace();
      if (!AttributeValue(attribute)) return false;
      for (const PlainAttribute& other : attributes_) {
        if (other.name == attribute.name) return false;
      }
      if (attribute.name == "xmlns") {
        if (!NamespaceName(attribute)) return false;
        declaresNamespace = true;
      }
      attributes_.push_back(attribute);
    }
    if (open_.size() == kMaxDepth) return false;
    const bool inNamespace = declaresNamespace || (!open_.empty() && open_.back().inNamespace);
    open_.push_back({name, inNamespace});
    if (reader_ != nullptr) reader_->StartElement(open_);
    for (const PlainAttribute& attribute : attributes_) {
      if (attribute.inNamespace || attribute.name == "xmlns") continue;
      if (selects_(open_, attribute.name) && !EditValue(attribute)) return false;
    }
    if (empty) EndElement();
    return true;
  }
  // A name, or "xml:" and a name: other prefixes need the namespaces a parser keeps.
  bool AttributeName(PlainAttribute& attribute) {
    const size_t from = i_;
    if (Name().empty()) return false;
    if (s_.substr(from, i_ - from) == "xml" && Take(":")) {
      if (Name().empty()) return false;
      attribute.inNamespace = true;
    }
    attribute.name = s_.substr(from, i_ - from);
    return i_ >= s_.size() || s_[i_] != ':';
  }
  bool AttributeValue(PlainAttribute& attribute) {
    if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return false;
    attribute.quote = s_[i_++];
    const auto& table = attribute.quote == '"' ? Classes().doubleQuoted : Classes().quoted;
    const uint8_t close = attribute.quote == '"' ? kDoubleQuote : kQuote;
    attribute.valueStart = i_;
    while (true) {
      i_ = SkipPlain(s_, i_, table, attribute.quote);
      if (i_ >= s_.size()) return false;
      const uint8_t cls = table[static_cast<uint8_t>(s_[i_])];
      if (cls == close) break;
      if (cls != kAmpersand || !Reference()) return false;
    }
    attribute.valueEnd = i_++;
    return attribute.valueEnd - attribute.valueStart <= kMaxToken;
  }
  // A default namespace: not empty (which would take it back), not one of the names XML keeps
  // for itself, which libxml2 refuses to bind, and kept in its dictionary.
  bool NamespaceName(const PlainAttribute& attribute) {
    const std::string_view uri =
        s_.substr(attribute.valueStart, attribute.valueEnd - attribute.valueStart);
    return !uri.empty() && uri.find('&') == std::string_view::npos &&
           uri != "http://www.w3.org/XML/1998/namespace" &&
           uri != "http://www.w3.org/2000/xmlns/" && Remember(uri);
  }

  // A reference to a character that XML allows or to a predefined entity, at its "&".
  bool Reference() {
    const size_t end = ReferenceEnd(s_, i_);
    if (end == std::string_view::npos) return false;
    const std::string_view name = s_.substr(i_ + 1, end - i_ - 2);
    i_ = end;
    if (!name.starts_with('#')) return IsPredefined(name);
    const bool hex = name.starts_with("#x");
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    uint32_t value = 0;
    for (char c : digits) {
      uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (hex && c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else if (hex && c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      value = value * (hex ? 16 : 10) + digit;
      if (value > 0x10FFFF) return false;
    }
    return IsXmlChar(value);
  }

  void EndElement() {
    if (reader_ != nullptr) reader_->EndElement(open_);
    open_.pop_back();
  }

  // The content of the root element up to its end tag, with every element in it.
  bool Content() {
    if (open_.empty()) return true;  // an empty root element
    const auto& table = Classes().content;
    size_t run = i_;    // where the text at hand began (it goes on across CDATA sections)
    size_t piece = i_;  // where its character data at hand began
    while (true) {
      i_ = SkipPlain(s_, i_, table, ']');
      if (i_ >= s_.size()) return false;
      switch (table[static_cast<uint8_t>(s_[i_])]) {
        case kAmpersand:
          if (!Reference()) return false;
          continue;
        case kBracket:
          if (At("]]>")) return false;
          ++i_;
          continue;
        case kLess:
          break;
        default:
          return false;
      }
      if (!EndOfText(run)) return false;
      Show(piece, false);
      if (At("<![CDATA[")) {
        const size_t end = s_.find("]]>", i_ + 9);
        if (end == std::string_view::npos || !AllowedChars(i_, end)) return false;
        piece = i_;
        i_ = end + 3;
        Show(piece, true);
        piece = i_;
        continue;  // a text goes on across CDATA sections
      }
      if (At("</")) {
        i_ += 2;
        const std::string_view name = open_.back().name;
        if (!Take(name) || (i_ < s_.size() && IsNameChar(s_[i_]))) return false;
        SkipSpace();
        if (!Take(">")) return false;
        EndElement();
        if (open_.empty()) return true;
      } else if (At("<!--")) {
        if (!Comment()) return false;
      } else if (At("<?")) {
        if (!ProcessingInstruction()) return false;
      } else if (!Element()) {
        return false;
      }
      run = piece = i_;
    }
  }
  // Shows the reader the text from `from` to where the scan stands.
  void Show(size_t from, bool cdata) {
    if (reader_ != nullptr && i_ > from) reader_->Text(s_.substr(from, i_ - from), cdata);
  }
  // At the "<" that ends a text begun at `run`: its length, and a blank text as libxml2 may
  // keep it in its dictionary.
  bool EndOfText(size_t run) {
    const size_t size = i_ - run;
    if (size > kMaxToken) return false;
    if (size == 0 || size >= kDictionaryBlanks) return true;
    const std::string_view text = s_.substr(run, size);
    for (char c : text) {
      if (!IsSpace(c)) return true;
    }
    return Remember(text);
  }

  // Gives a selected attribute the text that `edit_` makes of it, written as the splice does.
  bool EditValue(const PlainAttribute& attribute) {
    const std::string_view span =
        s_.substr(attribute.valueStart, attribute.valueEnd - attribute.valueStart);
    if (edit_.bytes && span.find_first_of("&\t\n\r") == std::string_view::npos) {
      now_.clear();
      if (!edit_.bytes(span, now_) || now_ == span) return true;
      return Keep(attribute, EscapedBytes(now_, attribute.quote));
    }
    decoded_.clear();
    if (!DecodeMarkedTextInto(span, true, decoded_)) return false;
    now_.clear();
    if (!edit_.text(decoded_, now_) || now_ == decoded_) return true;
    try {
      return Keep(attribute,
                  texts_.WriteRead(span, TextKind::kAttribute, attribute.quote, decoded_, now_));
    } catch (const SpliceMismatch&) {
      return false;  // the parse decides, and tells
    }
  }
  // New bytes of a value as the splice writes them when its source holds nothing but characters:
  // markup, the quote, tabs and line breaks as references, every other byte as it is.
  std::string_view EscapedBytes(std::string_view bytes, char quote) {
    escaped_.clear();
    for (char c : bytes) {
      switch (c) {
        case '&':
          escaped_ += "&amp;";
          break;
        case '<':
          escaped_ += "&lt;";
          break;
        case '\t':
          escaped_ += "&#9;";
          break;
        case '\n':
          escaped_ += "&#10;";
          break;
        case '\r':
          escaped_ += "&#13;";
          break;
        default:
          if (c == quote) {
            escaped_ += quote == '"' ? "&quot;" : "&apos;";
          } else {
            escaped_ += c;
          }
      }
    }
    return escaped_;
  }
  bool Keep(const PlainAttribute& attribute, std::string_view written) {
    if (written.size() > UINT32_MAX) return false;
    edits_.push_back({attribute.valueStart,
                      static_cast<uint32_t>(attribute.valueEnd - attribute.valueStart),
                      static_cast<uint32_t>(written.size())});
    newValues_.append(written);
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
  const PlainAttributeSelector& selects_;
  const PlainTextEditor& edit_;
  ChangedTextWriter texts_;
  PlainContentReader* reader_ = nullptr;
  std::vector<PlainElement> open_;  // the elements whose end tag is still to come
  std::vector<PlainAttribute> attributes_;
  std::unordered_set<std::string_view> names_;
  std::array<std::string_view, 8> recentNames_;  // spares the set most of its look-ups
  size_t nextRecent_ = 0;
  size_t nameBytes_ = 0;
  std::string decoded_, now_, escaped_;
  // Large for a large document where most values change: memory touched once, in large pages.
  std::vector<Edit, LargePageAllocator<Edit>> edits_;
  std::basic_string<char, std::char_traits<char>, LargePageAllocator<char>> newValues_;
};

ptrdiff_t Growth(const Edit& edit) {
  return static_cast<ptrdiff_t>(edit.newSize) - static_cast<ptrdiff_t>(edit.oldSize);
}

// Puts the new values in place of their sources inside `text` (from `base` on), moving each
// stretch between them once: those that move towards the end from the last on, then those that
// move towards the start from the first on, so that none is written over before it moved.
void ApplyInPlace(std::string& text, size_t base, std::span<const Edit> edits,
                  std::string_view values) {
  ptrdiff_t growth = 0;
  for (const Edit& edit : edits) growth += Growth(edit);
  const size_t oldSize = text.size();
  if (growth > 0) text.resize(oldSize + static_cast<size_t>(growth));
  char* data = text.data() + base;
  // Stretch k runs from the end of edit k - 1 (or the start) to edit k (or the end), and moves
  // by what the edits before it grew.
  const auto move = [&](size_t k, ptrdiff_t shift) {
    const size_t from = k == 0 ? 0 : edits[k - 1].start + edits[k - 1].oldSize;
    const size_t to = k == edits.size() ? oldSize - base : edits[k].start;
    if (to > from) std::memmove(data + from + shift, data + from, to - from);
  };
  ptrdiff_t shift = growth;
  for (size_t k = edits.size() + 1; k-- > 0;) {
    if (shift > 0) move(k, shift);
    if (k > 0) shift -= Growth(edits[k - 1]);
  }
  for (size_t k = 0; k <= edits.size(); ++k) {
    if (shift < 0) move(k, shift);
    if (k < edits.size()) shift += Growth(edits[k]);
  }
  shift = 0;
  size_t at = 0;
  for (const Edit& edit : edits) {
    std::memcpy(data + edit.start + shift, values.data() + at, edit.newSize);
    at += edit.newSize;
    shift += Growth(edit);
  }
  if (growth < 0) text.resize(oldSize - static_cast<size_t>(-growth));
}

}  // namespace

bool ReadPlainXml(std::string_view text, PlainContentReader& reader) {
  return PlainScan(text, reader).Run();
}

PlainRewrite RewritePlainAttributes(std::string& text, size_t start,
                                    const PlainAttributeSelector& selects,
                                    const PlainTextEditor& edit) {
  PlainScan scan(std::string_view(text).substr(start), selects, edit);
  if (!scan.Run()) return PlainRewrite::kNotPlain;
  if (scan.Edits().empty()) return PlainRewrite::kUnchanged;
  ApplyInPlace(text, start, scan.Edits(), scan.NewValues());
  return PlainRewrite::kRewritten;
}

}  // namespace textmason
