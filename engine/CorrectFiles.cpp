#include "engine/CorrectFiles.h"

#include "platform/Error.h"
#include "storage/XmlDocument.h"

namespace textmason {

void CorrectFiles(FileCorrector& corrector, const std::vector<std::string>& paths,
                  CorrectionObserver* observer) {
  for (const std::string& path : paths) {
    bool corrected = false;
    try {
      corrected = corrector.CorrectFile(path);
    } catch (const XmlError& error) {
      throw Error("'" + path + "': " + error.what());  // say which file the rule failed on
    }
    if (observer) observer->FileDone(path, corrected);
  }
  corrector.Finish();
}

}  // namespace textmason
