#pragma once
// The command-line run: correct every file named in a file list with a replace list's rules.

#include <string>
#include <string_view>
#include <vector>

namespace textmason {

// The folder of the running executable, ending in "/".
const std::string& ProgramFolder();

// The lines of a file list: cut at CR LF, lone CR and lone LF; a NUL byte ends the list; a line
// break at the very end adds no empty line. Lines are kept exactly, empty ones included.
std::vector<std::string> SplitFileList(std::string_view bytes);

// Loads the replace list and corrects each listed file, always ignoring case and never asking the
// conditions. Empty lines are skipped, relative lines resolved against the list's own folder, and
// files that cannot be opened exclusively are skipped silently. Throws Error when the file list
// cannot be read, the replace list holds an invalid value, an XPath rule fails or a rewrite fails;
// the lines after that are not processed.
void RunBatch(const std::string& fileListPath, const std::string& replaceListPath);

// The program's entry with its arguments (without the program name). Returns the exit status.
int RunProgram(const std::vector<std::string>& arguments);

}  // namespace textmason
