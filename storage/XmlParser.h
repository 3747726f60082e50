#pragma once
// Parsing with libxml2. Its limits protect it from hostile documents, but they also refuse
// well-formed ones: deep nesting, long texts, long names. A document refused for such a limit is
// parsed again with the limits lifted, behind the program's own bounds (nesting, text node size,
// entity expansion); a refusal that cannot be lifted is an error that names the limit. Not for
// use outside storage/.

#include <functional>
#include <string_view>

#include "storage/XmlLibrary.h"

namespace textmason {

// The program's own bounds for a document parsed with libxml2's limits lifted.
inline constexpr int kMaxNesting = 2048;
inline constexpr uint64_t kMaxTextNode = 1ULL << 30;

struct ParseRequest {
  std::string_view bytes;
  // The encoding of the bytes, whatever they declare; null: as they declare (UTF-8 without a
  // declaration).
  const char* encoding = nullptr;
  // Called before each attempt to parse, with the parser: may take over SAX callbacks, which find
  // `owner` with CurrentParseOwner().
  std::function<void(xmlParserCtxt*)> prepare;
  void* owner = nullptr;
};

// Parses `request.bytes`. Returns the document, or null when the bytes are not well-formed or the
// callbacks that `prepare` installed stopped the parser. Throws XmlError, naming the limit, when a
// limit of libxml2 or of the program refuses the document, and when its internal entities would
// expand to an unreasonable size.
OwnedXmlDoc ParseXml(const ParseRequest& request);

// The owner of the parse under way on this thread (see ParseRequest), for its SAX callbacks.
void* CurrentParseOwner();

}  // namespace textmason
