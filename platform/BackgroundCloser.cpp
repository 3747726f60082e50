#include "platform/BackgroundCloser.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace textmason {
namespace {

// Closes that wait for the disk overlap each other, so several threads help; they sleep while
// they wait and cost no processor time.
constexpr size_t kMaxThreads = 8;

void CloseAll(const std::vector<int>& fds) {
  for (const int fd : fds) close(fd);
}

}  // namespace

BackgroundCloser::~BackgroundCloser() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BackgroundCloser::Close(std::vector<int> fds) {
  if (fds.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return waiting_.empty() && busy_ == 0; });
  const size_t threads = StartThreads(std::min(kMaxThreads, fds.size()));
  if (threads == 0) {
    lock.unlock();
    CloseAll(fds);
    return;
  }
  // One part for each thread: a thread takes its part under the lock once.
  const size_t partSize = (fds.size() + threads - 1) / threads;
  for (size_t begin = 0; begin < fds.size(); begin += partSize) {
    const auto from = fds.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto to = fds.begin() + static_cast<std::ptrdiff_t>(std::min(fds.size(), begin + partSize));
    waiting_.emplace_back(from, to);
  }
  lock.unlock();
  work_.notify_all();
}

void BackgroundCloser::WaitUntilDone() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return waiting_.empty() && busy_ == 0; });
}

size_t BackgroundCloser::StartThreads(size_t wanted) {
  while (threads_.size() < wanted) {
    try {
      threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      break;  // no thread to be had: the ones there are do the work
    }
  }
  return threads_.size();
}

void BackgroundCloser::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping, and nothing left to close
    const std::vector<int> part = std::move(waiting_.front());
    waiting_.pop_front();
    ++busy_;
    lock.unlock();
    CloseAll(part);
    lock.lock();
    --busy_;
    if (waiting_.empty() && busy_ == 0) done_.notify_all();
  }
}

}  // namespace textmason
