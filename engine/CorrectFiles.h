#pragma once

#include <string>
#include <vector>

#include "engine/CorrectFile.h"
#include "engine/CorrectionObserver.h"

namespace textmason {

// Corrects the files at `paths` in order with `corrector`, telling `observer` (when there is one)
// about each, and flushes their folders at the end. The new contents wait in groups, their files
// locked, and each group is put in place with one flush of the disk, file after file in list order.
// Throws Error when a file cannot be corrected; the message of a failed XPath rule names the file.
// The files before it are put in place first and stay corrected, that file keeps its old content
// and the files after it are not touched.
void CorrectFiles(FileCorrector& corrector, const std::vector<std::string>& paths,
                  CorrectionObserver* observer = nullptr);

}  // namespace textmason
