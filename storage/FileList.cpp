/*
 * Cuts what stands before the first NUL into lines in one pass; "a\r\n\nb" gives "a", "" and "b",
 * as CR LF counts as one break.
 */
#include "storage/FileList.h"

namespace textmason {

std::vector<std::string> SplitFileList(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

}  // namespace textmason
