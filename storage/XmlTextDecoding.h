#pragma once
// What a parser reads from the source of a text: character data and attribute values with their
// references replaced and their line breaks normalised, CDATA sections, and the spaces of a
// tokenised attribute value collapsed. Pure functions of the source's bytes (in the code page),
// giving UTF-8. Not for use outside storage/.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace textmason {

inline constexpr std::string_view kCDataStart = "<![CDATA[";
inline constexpr std::string_view kCDataEnd = "]]>";

// Whether `name` is one of the entities that XML predefines ("lt", "amp", ...), and its character.
bool IsPredefined(std::string_view name);
char PredefinedCharacter(std::string_view name);

// The end of the reference that starts at `start` ("&...;"), just past its ";", or npos.
size_t ReferenceEnd(std::string_view text, size_t start);

// The character of a character reference's digits ("#65", "#x41"), or nothing when they are not
// a number.
bool ReadCharacterReference(std::string_view digits, char32_t& character);

// Bytes of character data and attribute values that a parser reads as they stand: ASCII other
// than references and line breaks (and, in attribute values, blanks).
struct PlainBytes {
  std::array<bool, 256> content{}, attribute{};
  PlainBytes() {
    for (int b = 0; b < 0x80; ++b) {
      content[b] = b != '&' && b != '\r';
      attribute[b] = content[b] && b != '\n' && b != '\t';
    }
  }
};

// Hands `read` the text that a parser reads from character data or an attribute value, piece by
// piece, each with the source it was read from: references replaced, line breaks normalised, and
// in an attribute value blanks made spaces. A reference in an attribute value to an entity that is
// not declared reads as nothing (an empty piece). A piece that equals its source is a run of
// bytes that each read as themselves. Returns false where the source is not such text, or where
// `read` returns false.
template <typename Read>
bool DecodeMarkedText(std::string_view span, bool attribute, Read read) {
  static const PlainBytes kPlain;
  const auto& plain = attribute ? kPlain.attribute : kPlain.content;
  const auto& table = Utf8Table();
  char unit[4];
  for (size_t i = 0; i < span.size();) {
    size_t run = i;
    while (run < span.size() && plain[static_cast<uint8_t>(span[run])]) ++run;
    if (run > i) {
      if (!read(span.substr(i, run - i), span.substr(i, run - i))) return false;
      i = run;
      continue;
    }
    const size_t start = i;
    const char c = span[i];
    std::string_view piece;
    if (c == '&') {
      const size_t end = ReferenceEnd(span, i);
      if (end == std::string_view::npos) return false;
      const std::string_view name = span.substr(i + 1, end - i - 2);
      char32_t character = 0;
      if (name.starts_with('#')) {
        if (!ReadCharacterReference(name, character)) return false;
        std::string utf8;
        AppendUtf8(utf8, character);
        if (utf8.size() > sizeof unit) return false;
        piece = std::string_view(unit, utf8.copy(unit, sizeof unit));
      } else if (IsPredefined(name)) {
        unit[0] = PredefinedCharacter(name);
        piece = std::string_view(unit, 1);
      } else if (!attribute) {
        return false;
      }
      i = end;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      if (c == '\r' && i + 1 < span.size() && span[i + 1] == '\n') ++i;
      unit[0] = attribute ? ' ' : (c == '\t' ? '\t' : '\n');
      piece = std::string_view(unit, 1);
      ++i;
    } else {
      const Utf8Form& form = table[static_cast<uint8_t>(c)];
      piece = std::string_view(form.bytes, form.size);
      ++i;
    }
    if (!read(piece, span.substr(start, i - start))) return false;
  }
  return true;
}

// The text that DecodeMarkedText() hands over, appended to `out`.
bool DecodeMarkedTextInto(std::string_view span, bool attribute, std::string& out);

// Line breaks as a parser reads them: CR LF and CR alone become LF.
void AppendNormalisingLineBreaks(std::string_view text, std::string& out);

// Hands `read` the text of adjacent CDATA sections, which libxml2 reads as one node, piece by
// piece with the source of each, as DecodeMarkedText does: line breaks normalised, the end of a
// section and the start of the next an empty piece. Their first start and last end are no piece.
template <typename Read>
bool DecodeCDataPieces(std::string_view span, Read read) {
  static const PlainBytes kPlain;
  const auto& table = Utf8Table();
  if (!span.starts_with(kCDataStart)) return false;
  for (size_t i = kCDataStart.size();;) {
    const size_t end = span.find(kCDataEnd, i);
    if (end == std::string_view::npos) return false;
    while (i < end) {
      size_t run = i;
      while (run < end && kPlain.content[static_cast<uint8_t>(span[run])]) ++run;
      if (run == i && span[i] == '&') ++run;  // no reference here
      if (run > i) {
        if (!read(span.substr(i, run - i), span.substr(i, run - i))) return false;
        i = run;
        continue;
      }
      const size_t size = span[i] == '\r' && i + 1 < end && span[i + 1] == '\n' ? 2 : 1;
      const Utf8Form& form = table[static_cast<uint8_t>(span[i])];
      const std::string_view piece =
          span[i] == '\r' ? "\n" : std::string_view(form.bytes, form.size);
      if (!read(piece, span.substr(i, size))) return false;
      i += size;
    }
    i = end + kCDataEnd.size();
    if (i == span.size()) return true;
    if (!span.substr(i).starts_with(kCDataStart)) return false;
    if (!read(std::string_view(), span.substr(end, i + kCDataStart.size() - end))) return false;
    i += kCDataStart.size();
  }
}

// The text that DecodeCDataPieces() hands over, appended to `out`.
bool DecodeCData(std::string_view span, std::string& out);

// A tokenised attribute's value as a parser reads it: no spaces at its ends, one between words.
void CollapseSpaces(std::string& text);

}  // namespace textmason
