#pragma once
// Texts between the program's files and libxml2.

#include <string>
#include <string_view>

#include "storage/XmlDocument.h"

namespace textmason {

// XML 1.0 cannot hold the control characters other than tab and line breaks, not even as
// references: a file holding one would not load again. They become "?", as characters outside
// the code page do.
std::string StorableUtf8(std::string utf8);
// The same for a text in the code page.
std::string StorableText(std::string_view text);
// StorableUtf8 for a Unicode text that came from anywhere: a byte sequence that is not UTF-8, and
// the characters that XML cannot hold at all (U+FFFE, U+FFFF), also become "?".
std::string StorableUnicode(std::string_view utf8);

// An element's text in the code page; empty for no element.
std::string TextOf(XmlNode element);
// An element's text as libxml2 holds it, in UTF-8; empty for no element.
std::string Utf8TextOf(XmlNode element);

// Files of the program's own (lists, settings, languages) bigger than this are not read: no such
// file is ever that big, and parsing one would keep the program busy for nothing.
inline constexpr size_t kMaxOwnFileSize = 64 << 20;

}  // namespace textmason
