#pragma once
// The output side of serialising a document in the code page. Not for use outside storage/.

#include <string>
#include <string_view>

namespace textmason {

// Turns libxml2's UTF-8 output into the code page as it comes: characters that the code page
// cannot hold become numeric character references, and LF becomes CR LF when asked.
class CodePageWriter {
 public:
  CodePageWriter(std::string& out, bool crLf) : out_(out), crLf_(crLf) {}

  // An output callback for libxml2, which no exception may cross: a failure is its write error.
  static int Write(void* context, const char* data, int size);

  void Append(std::string_view data);

 private:
  void AppendCharacter(char32_t character);

  std::string& out_;
  bool crLf_;
  std::string carry_;  // the start of a character that the last piece cut off
};

}  // namespace textmason
