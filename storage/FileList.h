#pragma once
// File lists of the batch run: plain text, one path per line.

#include <string>
#include <string_view>
#include <vector>

namespace textmason {

// The lines of a file list: cut at CR LF, lone CR and lone LF; a NUL byte ends the list; a line
// break at the very end adds no empty line. Lines are kept exactly, empty ones included.
std::vector<std::string> SplitFileList(std::string_view bytes);

}  // namespace textmason
