/*
 * Turns the source bytes of XML texts into what a parser reads from them, partly by small helpers
 * that the decoding templates call and partly by wrappers that gather the templates' pieces. The
 * wrappers append as they go, so after a false return the output may hold the text decoded so far.
 */
#include "storage/XmlTextDecoding.h"

namespace textmason {

bool IsPredefined(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

char PredefinedCharacter(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "apos") return '\'';
  // Reached for any name but the four above, so callers ask IsPredefined first.
  return '"';
}

size_t ReferenceEnd(std::string_view text, size_t start) {
  const size_t semicolon = text.find(';', start);
  return semicolon == std::string_view::npos ? semicolon : semicolon + 1;
}

bool ReadCharacterReference(std::string_view digits, char32_t& character) {
  const bool hex = digits.starts_with("#x");
  digits.remove_prefix(hex ? 2 : 1);
  // At most eight digits keep the value within 32 bits: FFFFFFFF still fits.
  if (digits.empty() || digits.size() > 8) return false;
  char32_t value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
  }
  character = value;
  return true;
}

bool DecodeMarkedTextInto(std::string_view span, bool attribute, std::string& out) {
  return DecodeMarkedText(span, attribute, [&out](std::string_view piece, std::string_view) {
    out.append(piece);
    return true;
  });
}

void AppendNormalisingLineBreaks(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
    } else {
      out += text[i];
    }
  }
}

bool DecodeCData(std::string_view span, std::string& out) {
  return DecodeCDataPieces(span, [&out](std::string_view piece, std::string_view) {
    out.append(piece);
    return true;
  });
}

// Works in place, since kept never passes the reading position: "  a  b " first becomes "a b ",
// then loses the one space that can be left at its end.
void CollapseSpaces(std::string& text) {
  size_t kept = 0;
  bool space = true;  // drops spaces at the start
  for (char c : text) {
    if (c == ' ' && space) continue;
    space = c == ' ';
    text[kept++] = c;
  }
  if (kept > 0 && text[kept - 1] == ' ') --kept;
  text.resize(kept);
}

}  // namespace textmason
