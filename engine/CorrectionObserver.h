#pragma once

#include <string>

namespace textmason {

// Follows a run over a list of files (CorrectFiles), for example to advance a progress bar.
//
// Contract:
// - FileDone is called on the thread that called CorrectFiles (whatever threads correct the
//   files), once for every path of the list, in list order, once that file is done:
//   corrected (right after its new content is in place; files are put in place in groups, so the
//   calls come in bursts), or skipped because it is missing, read-only, in use, changed by another
//   program meanwhile or not allowed by the conditions (`corrected` says which). A path listed
//   twice is reported twice.
// - A file whose correction fails is not reported: the run ends with its error, and no later file
//   is touched or reported.
// - An exception thrown by FileDone ends the run with that exception; the files reported so far
//   stay corrected, the files after them keep their old content.
class CorrectionObserver {
 public:
  virtual ~CorrectionObserver() = default;
  virtual void FileDone(const std::string& path, bool corrected) = 0;
};

}  // namespace textmason
