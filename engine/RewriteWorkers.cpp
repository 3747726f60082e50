#include "engine/RewriteWorkers.h"

#include <system_error>

#include "platform/SignalPolicy.h"

namespace textmason {

RewriteWorkers::RewriteWorkers(FileCorrector& corrector, size_t count) : corrector_(corrector) {
  threads_.reserve(count);
  try {
    threads_.emplace_back(&RewriteWorkers::Run, this, &corrector_.OwnWorkspace());
    while (threads_.size() < count) threads_.emplace_back(&RewriteWorkers::Run, this, nullptr);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there are do the work.
  }
}

RewriteWorkers::~RewriteWorkers() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  turn_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void RewriteWorkers::Start(Job& job) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(&job);
  }
  queued_.notify_one();
}

void RewriteWorkers::FinishHere(const Job& job,
                                std::unique_ptr<FileCorrector::Workspace>& workspace) {
  std::unique_lock lock(mutex_);
  for (;;) {
    finished_.wait(lock, [&] { return job.done || MayOpenNext(); });
    if (job.done) return;
    Job& next = *queue_.front();
    queue_.pop_front();
    lock.unlock();
    Do(next, nullptr, workspace);
    lock.lock();
  }
}

void RewriteWorkers::LetOpen(size_t order) {
  {
    const std::lock_guard lock(mutex_);
    opened_ = order;
  }
  turn_.notify_all();
  finished_.notify_all();
}

bool RewriteWorkers::MayOpenNext() const {
  return !stopping_ && !queue_.empty() && queue_.front()->order == opened_;
}

RewriteWorkers::Job* RewriteWorkers::NextJob() {
  std::unique_lock lock(mutex_);
  queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
  if (stopping_) return nullptr;
  Job* job = queue_.front();
  queue_.pop_front();
  return job;
}

bool RewriteWorkers::WaitForTurn(const Job& job) {
  std::unique_lock lock(mutex_);
  turn_.wait(lock, [&] { return stopping_ || opened_ == job.order; });
  return !stopping_;
}

void RewriteWorkers::Run(FileCorrector::Workspace* workspace) {
  KeepHandledSignalsOffThisThread();
  std::unique_ptr<FileCorrector::Workspace> own;
  while (Job* job = NextJob()) Do(*job, workspace, own);
}

// Does `job` with the workspace given, or else with `own`, made when first needed.
void RewriteWorkers::Do(Job& job, FileCorrector::Workspace* given,
                        std::unique_ptr<FileCorrector::Workspace>& own) {
  try {
    if (!given && !own) own = corrector_.NewWorkspace();
    Work(job, given ? *given : *own);
  } catch (...) {
    job.error = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    job.done = true;
  }
  finished_.notify_all();
}

// Throws what opening or writing the file throws; an error while opening holds back the files
// after it.
void RewriteWorkers::Work(Job& job, FileCorrector::Workspace& workspace) {
  if (!WaitForTurn(job)) return;
  std::optional<LockedFile> file = LockedFile::Open(*job.path, &job.locked);
  if (job.locked) return;
  // Once it holds its lock, the next file may be opened: its rewrite begins meanwhile.
  LetOpen(job.order + 1);
  if (!file) return;
  job.rewrite = FileRewrite::Begin(std::move(*file), workspace.folders);
  if (job.rewrite) job.allowed = corrector_.WriteNewContent(*job.rewrite, workspace);
}

}  // namespace textmason
