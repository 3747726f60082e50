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

// An element's text in the code page; empty for no element.
std::string TextOf(XmlNode element);

// Files of the program's own (lists, settings, languages) bigger than this are not read: no such
// file is ever that big, and parsing one would keep the program busy for nothing.
inline constexpr size_t kMaxOwnFileSize = 64 << 20;

}  // namespace textmason
