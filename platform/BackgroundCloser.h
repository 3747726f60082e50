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

  // Closes `fd` on a thread, or here when no thread can be had or enough descriptors wait already.
  // Errors of close are not reported: only descriptors whose file was merely read come here.
  void Close(int fd);
  // Waits until every descriptor handed over is closed.
  void WaitUntilDone();

 private:
  bool StartThread();  // with the lock held
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int> waiting_;
  size_t idle_ = 0;  // threads waiting for a descriptor
  size_t busy_ = 0;  // threads closing one
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace textmason
