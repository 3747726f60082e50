#include "storage/XmlText.h"

#include <cstdint>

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

std::string TextOf(XmlNode element) { return element ? FromUtf8(element.Text()) : std::string(); }

}  // namespace textmason
