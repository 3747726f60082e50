// File lists: SplitFileList on any bytes. No line holds CR, LF or NUL; the lines are exactly those
// of a plain reference splitter (cut at CR LF, lone CR and lone LF; nothing after the first NUL;
// no empty line after a final line break); and their bytes are all the bytes before the first NUL
// that are not line breaks, in order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/FileList.h"

namespace {

// Byte by byte: a line ends at LF, or at CR (swallowing an LF right after it); the text ends at
// NUL or at its end, where an unfinished line counts only when it holds something.
std::vector<std::string> ReferenceSplit(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = textmason::SplitFileList(bytes);

  std::string joined;
  for (const std::string& line : lines) {
    for (char c : line) {
      if (c == '\r' || c == '\n' || c == '\0') __builtin_trap();
    }
    joined += line;
  }

  std::string content;  // the bytes before the first NUL that are not line breaks
  for (size_t i = 0; i < size && bytes[i] != '\0'; ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') content += bytes[i];
  }
  if (joined != content) __builtin_trap();

  if (lines != ReferenceSplit(bytes)) __builtin_trap();
  return 0;
}
