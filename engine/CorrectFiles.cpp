#include "engine/CorrectFiles.h"

#include "engine/RuleError.h"
#include "platform/Error.h"

namespace textmason {
namespace {

// Tells the observer about each path in list order, once it is done: a skipped one at once if
// everything before it is told, a corrected one when its group has put it in place.
class ListOrderReport {
 public:
  ListOrderReport(const std::vector<std::string>& paths, CorrectionObserver* observer)
      : paths_(paths), observer_(observer), outcomes_(observer ? paths.size() : 0, kUnknown) {}

  void Done(size_t index, bool corrected) {
    if (!observer_) return;
    outcomes_[index] = corrected ? kCorrected : kSkipped;
    while (next_ < outcomes_.size() && outcomes_[next_] != kUnknown) {
      const size_t reported = next_++;
      observer_->FileDone(paths_[reported], outcomes_[reported] == kCorrected);
    }
  }

 private:
  enum Outcome : char { kUnknown, kSkipped, kCorrected };
  const std::vector<std::string>& paths_;
  CorrectionObserver* observer_;
  std::vector<Outcome> outcomes_;
  size_t next_ = 0;
};

}  // namespace

void CorrectFiles(FileCorrector& corrector, const std::vector<std::string>& paths,
                  CorrectionObserver* observer) {
  ListOrderReport report(paths, observer);
  RewriteGroup group = corrector.NewGroup(
      [&report](size_t index, bool corrected) { report.Done(index, corrected); });
  for (size_t index = 0; index < paths.size(); ++index) {
    bool waiting = false;
    try {
      waiting = corrector.CorrectFileInGroup(paths[index], group, index);
    } catch (const RuleError& error) {
      group.Commit();  // the files before this one are corrected before its error is reported
      throw Error("'" + paths[index] + "': " + error.what());  // say which file the rule failed on
    } catch (...) {
      group.Commit();
      throw;
    }
    if (!waiting) report.Done(index, false);
  }
  group.Commit();
  corrector.Finish();
}

}  // namespace textmason
