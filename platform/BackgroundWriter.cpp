/*
 * Bytes gather in one string while a thread writes the other, and a hand-over swaps the two under
 * the mutex. While pending_ is true, writing_ belongs to the thread; changed_ signals both a new
 * buffer and its completion. A write error is kept and rethrown by the next hand-over or by
 * Finish, which must run before destruction.
 */
#include "platform/BackgroundWriter.h"

#include "platform/FileIo.h"

namespace textmason {
namespace {

// Large enough that a hand-over costs nothing next to the write, small enough to stay in cache.
constexpr size_t kBufferSize = 1 << 20;

}  // namespace

BackgroundWriter::BackgroundWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  // Twice the hand-over threshold, so an append that crosses it rarely reallocates.
  filling_.reserve(2 * kBufferSize);
  writing_.reserve(2 * kBufferSize);
  thread_ = std::thread([this] { Run(); });
}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::Write(std::string_view bytes) {
  filling_.append(bytes);
  Appended();
}

void BackgroundWriter::Appended() {
  if (filling_.size() >= kBufferSize) HandOver();
}

void BackgroundWriter::Finish() {
  if (!filling_.empty()) HandOver();
  std::unique_lock<std::mutex> lock(mutex_);
  WaitUntilFree(lock);
}

void BackgroundWriter::HandOver() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitUntilFree(lock);
    filling_.swap(writing_);
    pending_ = true;
  }
  changed_.notify_all();
  // The swap brought back the bytes already written; clearing them keeps the capacity.
  filling_.clear();
}

void BackgroundWriter::WaitUntilFree(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !pending_; });
  if (error_) std::rethrow_exception(error_);
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    // Tested before pending_, so stopping wins over a waiting buffer.
    if (stopping_) return;
    lock.unlock();
    std::exception_ptr error;
    try {
      WriteAll(fd_, writing_, -1, path_);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    error_ = error;
    pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace textmason
