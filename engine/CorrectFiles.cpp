#include "engine/CorrectFiles.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

#include "engine/RewriteWorkers.h"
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

// Ends the run with the error of the file at `path`: the files before it, waiting in `group`,
// are put in place first, and a failed rule is told together with the file it failed on.
[[noreturn]] void EndWithError(std::exception_ptr error, const std::string& path,
                               RewriteGroup& group) {
  group.Commit();
  try {
    std::rethrow_exception(error);
  } catch (const RuleError& ruleError) {
    throw Error("'" + path + "': " + ruleError.what());
  }
}

void CorrectOneByOne(FileCorrector& corrector, const std::vector<std::string>& paths,
                     RewriteGroup& group, ListOrderReport& report) {
  for (size_t index = 0; index < paths.size(); ++index) {
    bool waiting = false;
    try {
      waiting = corrector.CorrectFileInGroup(paths[index], group, index);
    } catch (...) {
      EndWithError(std::current_exception(), paths[index], group);
    }
    if (!waiting) report.Done(index, false);
  }
}

// Corrects the files on several threads while this one puts them in place in list order, and
// corrects some too while it waits: the files of a window ahead of the first one not yet done are
// opened and corrected meanwhile. A file
// found locked (perhaps by this run: listed before, through this path or another) is begun again
// here once the files before it are done, as CorrectFileInGroup begins it, before any file after
// it is opened.
class ParallelRun {
 public:
  ParallelRun(FileCorrector& corrector, const std::vector<std::string>& paths,
              RewriteGroup& group, ListOrderReport& report, size_t workers)
      : corrector_(corrector),
        paths_(paths),
        group_(group),
        report_(report),
        workers_(corrector, workers - 1),
        windowSize_(std::min<size_t>(4 * (workers_.Count() + 1), 24)) {}

  bool Started() const { return workers_.Count() > 0; }

  void Run() {
    for (size_t index = 0; index < paths_.size(); ++index) {
      while (next_ < paths_.size() && window_.size() < windowSize_) StartNext();
      try {
        FinishFirst(index);
      } catch (...) {
        EndWithError(std::current_exception(), paths_[index], group_);
      }
      window_.pop_front();
    }
  }

 private:
  using Job = RewriteWorkers::Job;

  void StartNext() {
    Job& job = window_.emplace_back();
    job.path = &paths_[next_];
    job.order = next_++;
    workers_.Start(job);
  }

  // Puts the first file of the window in place (through the group) or tells that it is skipped.
  // Throws its error.
  void FinishFirst(size_t index) {
    Job& job = window_.front();
    workers_.FinishHere(job, workspace_);
    if (job.error) std::rethrow_exception(job.error);
    if (job.locked) BeginAgain(job, index);
    if (!job.rewrite || !job.allowed) {
      if (job.rewrite) job.rewrite->Discard();
      report_.Done(index, false);
      return;
    }
    group_.Add(std::move(job.rewrite), index);
  }

  // The file of `job` was locked when its turn came, and no file after it is open yet. Corrected
  // here: the threads may all be waiting for the files after it to be let open.
  void BeginAgain(Job& job, size_t index) {
    job.rewrite = corrector_.BeginRewrite(paths_[index], group_);
    workers_.LetOpen(index + 1);
    if (!job.rewrite) return;
    if (!workspace_) workspace_ = corrector_.NewWorkspace();
    job.allowed = corrector_.WriteNewContent(*job.rewrite, *workspace_);
  }

  FileCorrector& corrector_;
  const std::vector<std::string>& paths_;
  RewriteGroup& group_;
  ListOrderReport& report_;
  // The jobs from the first file not yet done on. Goes before the workers, which are stopped
  // before the rewrites they may be writing are given up.
  std::deque<Job> window_;
  RewriteWorkers workers_;
  // Enough files ahead for no thread to wait, few enough to bound the descriptors and temporary
  // files they hold beside a full group.
  size_t windowSize_;
  size_t next_ = 0;  // the next file to start
  std::unique_ptr<FileCorrector::Workspace> workspace_;  // this thread's, once a file needs it
};

}  // namespace

void CorrectFiles(FileCorrector& corrector, const std::vector<std::string>& paths,
                  CorrectionObserver* observer) {
  ListOrderReport report(paths, observer);
  RewriteGroup group = corrector.NewGroup(
      [&report](size_t index, bool corrected) { report.Done(index, corrected); });
  const size_t workers = std::min(corrector.Workers(), paths.size());
  std::optional<ParallelRun> parallel;
  if (workers > 1) parallel.emplace(corrector, paths, group, report, workers);
  if (parallel && parallel->Started()) {
    parallel->Run();
  } else {
    CorrectOneByOne(corrector, paths, group, report);
  }
  group.Commit();
  corrector.Finish();
}

}  // namespace textmason
