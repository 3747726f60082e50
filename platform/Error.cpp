/*
 * Builds the text of error messages: one function joins an action, a path and the system's reason,
 * the other keeps a message on one line.
 */
#include "platform/Error.h"

#include <cstring>

namespace textmason {

std::string SystemErrorMessage(const std::string& what, const std::string& path, int errnoValue) {
  return what + " '" + path + "': " + std::strerror(errnoValue);
}

std::string EscapeControlCharacters(std::string_view message) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(message.size());
  for (const char c : message) {
    // Unsigned, so that bytes from 0x80 up are not negative and mistaken for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      escaped += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace textmason
