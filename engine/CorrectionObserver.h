#pragma once

#include <string>

namespace textmason {

// Follows a run over a list of files (CorrectFiles), for example to advance a progress bar.
//
// Contract:
// - FileDone is called once for every path of the list, in list order, right after that file is
//   done: corrected, or skipped because it is missing, read-only, in use or not allowed by the
//   conditions (`corrected` says which). A path listed twice is reported twice.
// - A file whose correction fails is not reported: the run ends with its error, and no later file
//   is touched or reported.
// - An exception thrown by FileDone ends the run with that exception; the files reported so far
//   stay corrected.
class CorrectionObserver {
 public:
  virtual ~CorrectionObserver() = default;
  virtual void FileDone(const std::string& path, bool corrected) = 0;
};

}  // namespace textmason
