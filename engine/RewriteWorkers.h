#pragma once
// Threads that correct files ahead of the thread that puts them in place.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/CorrectFile.h"

namespace textmason {

// Each thread opens a file, begins its rewrite and writes its new content with a workspace of its
// own (the first thread with the corrector's); the owner does jobs too while it waits (FinishHere).
// The files are opened and locked in the order of their jobs, one after another, so that a file
// listed twice is found locked by its earlier job; a job that finds its file locked, or fails to
// open it, holds back the opening of the files after it until its owner calls LetOpen. The owner
// alone puts files in place and uses the run's shared state (RewriteGroup, RewriteRun). The
// threads keep the handled signals off: those reach the thread that installed the handlers.
class RewriteWorkers {
 public:
  // One file's work. The owner leaves it alone from Start until WaitFor returns.
  struct Job {
    const std::string* path = nullptr;  // the file to open
    size_t order = 0;                   // its place in the order of opening: 0, 1, 2 ...
    std::unique_ptr<FileRewrite> rewrite;  // begun (null when the file is skipped)
    std::optional<FileIdentity> locked;    // set when the file was locked, perhaps by this run
    bool allowed = false;      // WriteNewContent's answer: the conditions allow the text
    std::exception_ptr error;  // what opening or writing threw
    bool done = false;
  };

  // Starts up to `count` threads; fewer when the system gives no more (Count() says how many).
  RewriteWorkers(FileCorrector& corrector, size_t count);
  RewriteWorkers(const RewriteWorkers&) = delete;
  RewriteWorkers& operator=(const RewriteWorkers&) = delete;
  // Drops the jobs not yet started and waits for the ones under way.
  ~RewriteWorkers();

  size_t Count() const { return threads_.size(); }
  // Queues a job, numbered one more than the job queued before it.
  void Start(Job& job);
  // Returns once `job` is done. Meanwhile does here the queued jobs whose files may be opened at
  // once, with `workspace` (made when first needed): a thread waiting for the owner would cost a
  // processor as much as it spares, and waking it for each file more than some files take.
  void FinishHere(const Job& job, std::unique_ptr<FileCorrector::Workspace>& workspace);
  // Lets the file of the job numbered `order` (and the ones after it) be opened.
  void LetOpen(size_t order);

 private:
  void Run(FileCorrector::Workspace* workspace);
  Job* NextJob();  // null once the threads are to stop
  bool MayOpenNext() const;  // with the lock held: the first queued job need not wait for its turn
  void Do(Job& job, FileCorrector::Workspace* given,
          std::unique_ptr<FileCorrector::Workspace>& own);
  void Work(Job& job, FileCorrector::Workspace& workspace);
  bool WaitForTurn(const Job& job);  // false once the threads are to stop

  FileCorrector& corrector_;
  std::mutex mutex_;
  std::condition_variable queued_;    // a job waits, or the threads are to stop
  std::condition_variable turn_;      // opened_ moved on, or the threads are to stop
  std::condition_variable finished_;  // a job is done, or opened_ moved on
  std::deque<Job*> queue_;
  size_t opened_ = 0;  // the jobs before this one have opened their files
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace textmason
