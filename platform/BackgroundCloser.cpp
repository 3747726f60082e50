#include "platform/BackgroundCloser.h"

#include <unistd.h>

#include <system_error>

namespace textmason {
namespace {

// Closes that wait for the disk overlap each other, so several threads help; they sleep while
// they wait and cost no processor time.
constexpr size_t kMaxThreads = 8;
// Descriptors stay open while they wait; the bound keeps them well inside the process's limit.
constexpr size_t kMaxWaiting = 64;

}  // namespace

BackgroundCloser::~BackgroundCloser() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BackgroundCloser::Close(int fd) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.size() < kMaxWaiting && (idle_ > waiting_.size() || StartThread())) {
      waiting_.push_back(fd);
      changed_.notify_one();
      return;
    }
  }
  close(fd);
}

void BackgroundCloser::WaitUntilDone() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && busy_ == 0; });
}

bool BackgroundCloser::StartThread() {
  if (threads_.size() >= kMaxThreads) return !threads_.empty();
  try {
    threads_.emplace_back([this] { Run(); });
  } catch (const std::system_error&) {
    return !threads_.empty();  // no thread to be had: the ones there are do the work
  }
  ++idle_;
  return true;
}

void BackgroundCloser::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping, and nothing left to close
    const int fd = waiting_.front();
    waiting_.pop_front();
    --idle_;
    ++busy_;
    lock.unlock();
    close(fd);
    lock.lock();
    --busy_;
    ++idle_;
    changed_.notify_all();
  }
}

}  // namespace textmason
