#pragma once
// libxml2 as the files of storage/ use it: set up once so that nothing is loaded from outside,
// nothing is printed and the code page converts through the program's own table; its errors
// captured; an owner for every object it hands out. Not for use outside storage/.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <string_view>

namespace textmason {

// Sets the library up (once) and this thread's error handlers, and forgets the errors recorded
// so far on this thread. Called before every use of the library.
void PrepareLibrary();

// The last error the library reported on this thread since PrepareLibrary, with its line.
std::string LastError();

// Sees every error that a parser reports, so that a parse can tell its first error apart; set
// for the length of one parse on this thread, and taken away by the parse that set it.
using ParserErrorObserver = void (*)(void* observer, const xmlError& error);
void SetParserErrorObserver(ParserErrorObserver observe, void* observer);

inline const xmlChar* ToXml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
inline std::string FromXml(const xmlChar* s) {
  return s == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(s));
}
inline std::string_view ViewOf(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

struct XmlFree {
  void operator()(xmlChar* p) const { xmlFree(p); }
};
struct XmlDocFree {
  void operator()(xmlDoc* p) const { xmlFreeDoc(p); }
};
struct XmlNodeFree {
  void operator()(xmlNode* p) const { xmlFreeNode(p); }
};
struct XmlParserFree {
  void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};
struct XPathContextFree {
  void operator()(xmlXPathContext* p) const { xmlXPathFreeContext(p); }
};
struct XPathCompFree {
  void operator()(xmlXPathCompExpr* p) const { xmlXPathFreeCompExpr(p); }
};
struct XPathObjectFree {
  void operator()(xmlXPathObject* p) const { xmlXPathFreeObject(p); }
};
using OwnedXmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

}  // namespace textmason
