#pragma once

#include <string>
#include <vector>

#include "engine/CorrectFile.h"
#include "engine/CorrectionObserver.h"

namespace textmason {

// Corrects the files at `paths` with `corrector`, telling `observer` (when there is one, on the
// calling thread) about each in list order, and flushes their folders at the end. Several files
// are corrected at once on the threads that corrector.Workers() allows, ahead of the files being
// put in place; a file listed again (by the same or another path) is begun again once the files
// before it are done (the group that holds it committed first), and so is corrected on the result
// of its earlier correction. Memory stays bounded: a few files are ahead at a time. The new
// contents wait in groups, their files locked, and each group is put in place with one flush of
// the disk, file after file in list order.
// Throws Error when a file cannot be corrected; the message of a failed XPath rule names the file.
// The files before it are put in place first and stay corrected, that file keeps its old content
// and the files after it are not touched: the new contents already written for them are removed.
void CorrectFiles(FileCorrector& corrector, const std::vector<std::string>& paths,
                  CorrectionObserver* observer = nullptr);

}  // namespace textmason
