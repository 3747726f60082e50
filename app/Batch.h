#pragma once
// The command-line run: correct every file named in a file list with a replace list's rules.

#include <string>

namespace textmason {

// Loads the replace list and corrects each listed file, always ignoring case and never asking the
// conditions. Empty lines are skipped, relative lines resolved against the list's own folder, and
// files that cannot be opened exclusively are skipped silently. Throws Error when the file list
// cannot be read, the replace list holds an invalid value, an XPath rule fails or a rewrite fails;
// the lines after that are not processed.
void RunBatch(const std::string& fileListPath, const std::string& replaceListPath);

// The batch run as the command line starts it: both arguments are taken relative to the program's
// folder, and nothing happens unless the file list exists. Reports an error as one line
// "textmason: <message>" on standard error, control characters of the message escaped. Returns the
// exit status.
int RunBatchCommand(const std::string& fileListArgument, const std::string& replaceListArgument);

}  // namespace textmason
