/*
 * Filters texts on their way into XML files and converts them on the way out. Control characters
 * are replaced byte by byte, which is sound in UTF-8 because no byte below 0x20 occurs inside a
 * multi-byte sequence.
 */
#include "storage/XmlText.h"

#include <cstdint>
#include <utility>

#include "platform/CodePage.h"

namespace textmason {

std::string StorableUtf8(std::string utf8) {
  for (char& c : utf8) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') c = '?';
  }
  return utf8;
}

std::string StorableText(std::string_view text) { return StorableUtf8(ToUtf8(text)); }

std::string StorableUnicode(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t start = pos;
    const char32_t character = DecodeUtf8Char(utf8, pos);
    // DecodeUtf8Char has moved pos past what it read, so these are the source bytes of this one
    // character.
    const std::string_view bytes = utf8.substr(start, pos - start);
    // A malformed sequence decodes as U+FFFD too, but only the real character has these bytes.
    const bool malformed = character == 0xFFFD && bytes != "\xEF\xBF\xBD";
    if (malformed || character == 0xFFFE || character == 0xFFFF) {
      out += '?';
    } else {
      out.append(bytes);
    }
  }
  // Control characters pass the loop unchanged, being well-formed UTF-8; this last step replaces
  // them.
  return StorableUtf8(std::move(out));
}

std::string TextOf(XmlNode element) { return element ? FromUtf8(element.Text()) : std::string(); }

std::string Utf8TextOf(XmlNode element) { return element ? element.Text() : std::string(); }

}  // namespace textmason
