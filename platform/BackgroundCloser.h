#pragma once
// Closing descriptors on threads of their own. Closing the last descriptor of a file that a rename
// replaced frees its blocks, and on a disk mounted with online discard that waits for the disk
// about as long as writing the file did; the next files are corrected meanwhile.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace textmason {

class BackgroundCloser {
 public:
  BackgroundCloser() = default;
  BackgroundCloser(const BackgroundCloser&) = delete;
  BackgroundCloser& operator=(const BackgroundCloser&) = delete;
  // Waits until every descriptor handed over is closed.
  ~BackgroundCloser();

  // Closes the descriptors `fds` on threads, or here when no thread can be had. The ones handed
  // over before are closed first, so that at most one batch stays open. The threads are woken
  // once for the whole batch: waking one for each descriptor cost more than closing it on a file
  // system in memory. Errors of close are not reported: only descriptors whose file was merely
  // read come here.
  void Close(std::vector<int> fds);
  // Waits until every descriptor handed over is closed.
  void WaitUntilDone();

 private:
  size_t StartThreads(size_t wanted);  // with the lock held; returns how many there are
  void Run();

  std::mutex mutex_;
  std::condition_variable work_;  // a batch waits, or the threads are to stop
  std::condition_variable done_;  // every batch is closed
  std::deque<std::vector<int>> waiting_;
  size_t busy_ = 0;  // threads closing a part of a batch
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace textmason
