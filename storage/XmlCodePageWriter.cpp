/*
 * Re-encodes a stream of UTF-8 pieces that may be cut at any byte. Write hands each piece to
 * Append, which keeps a character cut off at the end in carry_ and puts it before the next piece.
 */
#include "storage/XmlCodePageWriter.h"

#include "platform/CodePage.h"

namespace textmason {

int CodePageWriter::Write(void* context, const char* data, int size) {
  try {
    static_cast<CodePageWriter*>(context)->Append(
        std::string_view(data, static_cast<size_t>(size)));
    return size;
  } catch (...) {
    return -1;
  }
}

void CodePageWriter::Append(std::string_view data) {
  std::string joined;
  if (!carry_.empty()) {
    // The joined text has to outlive the loop, since data becomes a view of it.
    joined = std::move(carry_) + std::string(data);
    carry_.clear();
    data = joined;
  }
  size_t i = 0;
  while (i < data.size()) {
    // Plain ASCII goes on in runs; only other characters and line breaks need a look.
    size_t run = i;
    while (run < data.size() && static_cast<uint8_t>(data[run]) < 0x80 &&
           !(crLf_ && data[run] == '\n'))
      ++run;
    out_.append(data.substr(i, run - i));
    i = run;
    if (i == data.size()) break;
    if (data[i] == '\n') {
      out_ += "\r\n";
      ++i;
      continue;
    }
    char32_t character = 0;
    if (!DecodeUtf8CharOfPiece(data, i, character)) {
      carry_.assign(data.substr(i));
      return;
    }
    AppendCharacter(character);
  }
}

void CodePageWriter::AppendCharacter(char32_t character) {
  const int byte = FromUnicode(character);
  if (byte >= 0) {
    out_ += static_cast<char>(byte);
  } else {
    // The reference is decimal: U+4E2D, where the code page lacks it, becomes "&#20013;".
    out_ += "&#" + std::to_string(character) + ";";
  }
}

}  // namespace textmason
