/*
 * Sets libxml2 up once for the process and once more for each thread, and converts text between
 * the code page and UTF-8. PrepareLibrary is the way in: it registers the converters, installs the
 * error handlers and empties the thread's error text. Errors reported afterwards land in
 * thread-local state, which LastError reads and a parse can watch through its observer.
 */
#include "storage/XmlLibrary.h"

#include <libxml/encoding.h>
#include <libxml/parserInternals.h>

#include <cstring>

#include "platform/CodePage.h"

namespace textmason {
namespace {

thread_local std::string gLastError;
thread_local ParserErrorObserver gObserve = nullptr;
thread_local void* gObserver = nullptr;

void RecordStructuredError(void*, xmlErrorPtr error) {
  if (error == nullptr || error->message == nullptr) return;
  gLastError = error->message;
  while (!gLastError.empty() && gLastError.back() == '\n') gLastError.pop_back();
  if (error->line > 0) gLastError += " (line " + std::to_string(error->line) + ")";
  // Errors of other domains, such as XPath, are still recorded above but never reach the observer.
  if (gObserve != nullptr && error->domain == XML_FROM_PARSER) gObserve(gObserver, *error);
}

void IgnoreGenericError(void*, const char*, ...) {}

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

// libxml2 conversion functions: they return the bytes written, or -2 at a character that cannot be
// converted (libxml2 then writes a numeric character reference in its place).
int CodePageToUtf8(unsigned char* out, int* outLength, const unsigned char* in, int* inLength) {
  if (in == nullptr) {
    *outLength = *inLength = 0;
    return 0;
  }
  const auto& table = Utf8Table();
  int read = 0;
  int written = 0;
  for (; read < *inLength; ++read) {
    const Utf8Form& form = table[in[read]];
    // A character is written whole or left unread: with two bytes of room, a three-byte form stays
    // in the input for the next call.
    if (written + form.size > *outLength) break;
    std::memcpy(out + written, form.bytes, form.size);
    written += form.size;
  }
  *inLength = read;
  *outLength = written;
  return written;
}

int Utf8ToCodePage(unsigned char* out, int* outLength, const unsigned char* in, int* inLength) {
  if (in == nullptr) {
    *outLength = *inLength = 0;
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(in), static_cast<size_t>(*inLength));
  size_t read = 0;
  int written = 0;
  int result = 0;
  while (read < input.size() && written < *outLength) {
    size_t next = read;
    char32_t character = 0;
    if (!DecodeUtf8CharOfPiece(input, next, character)) break;  // libxml2 brings the rest
    const int byte = FromUnicode(character);                    // U+FFFD is not in the code page
    if (byte < 0) {
      // `read` still stands before this character, so the lengths set below tell libxml2 where it
      // begins, though the result is -2 and not a count.
      result = -2;
      break;
    }
    out[written++] = static_cast<unsigned char>(byte);
    read = next;
  }
  *inLength = static_cast<int>(read);
  *outLength = written;
  return result < 0 ? result : written;
}

struct LibraryInit {
  LibraryInit() {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
    xmlNewCharEncodingHandler(kCodePageName, CodePageToUtf8, Utf8ToCodePage);
    xmlAddEncodingAlias(kCodePageName, "CP1251");
  }
};

}  // namespace

// Error handlers are per thread in libxml2, the rest is set once.
void PrepareLibrary() {
  // A function-local static is initialized once even when several threads arrive together.
  static LibraryInit init;
  thread_local bool handlersSet = false;
  if (!handlersSet) {
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, RecordStructuredError);
    handlersSet = true;
  }
  gLastError.clear();
}

std::string LastError() { return gLastError.empty() ? "unknown error" : gLastError; }

void SetParserErrorObserver(ParserErrorObserver observe, void* observer) {
  gObserve = observe;
  gObserver = observer;
}

}  // namespace textmason
