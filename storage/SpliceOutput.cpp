#include "storage/SpliceOutput.h"

#include <algorithm>
#include <cstring>

namespace textmason {
namespace {

// Enough of the source taken at a time to keep the bytes that wait for room moving.
constexpr size_t kSourceChunk = 64 * 1024;

}  // namespace

void SpliceOutput::CopySource(std::string_view source, size_t from, size_t to) {
  if (target_ != nullptr) {
    target_->append(source.substr(from, to - from));
    return;
  }
  from += base_;
  to += base_;
  if (Waiting() == 0) {
    // The result has not overtaken the walk: the bytes move towards the start, or stay.
    if (written_ != from) std::memmove(text_->data() + written_, text_->data() + from, to - from);
    written_ += to - from;
    return;
  }
  while (from < to) {
    const size_t size = std::min(to - from, kSourceChunk);
    waiting_.append(*text_, from, size);
    from += size;
    Flush(from);
  }
  LeaveWhenCrowded(to - base_);
}

void SpliceOutput::Append(std::string_view bytes, size_t consumed) {
  if (target_ != nullptr) {
    target_->append(bytes);
    return;
  }
  if (Waiting() == 0 && written_ + bytes.size() <= base_ + consumed) {
    std::memcpy(text_->data() + written_, bytes.data(), bytes.size());
    written_ += bytes.size();
    return;
  }
  waiting_.append(bytes);
  Flush(base_ + consumed);
  LeaveWhenCrowded(consumed);
}

// Writes waiting bytes up to `limit`, where the source is still to be read.
void SpliceOutput::Flush(size_t limit) {
  const size_t size = std::min(Waiting(), limit - written_);
  std::memcpy(text_->data() + written_, waiting_.data() + waitingStart_, size);
  written_ += size;
  waitingStart_ += size;
  if (waitingStart_ == waiting_.size()) {
    waiting_.clear();
    waitingStart_ = 0;
  } else if (waitingStart_ > waiting_.size() / 2) {
    waiting_.erase(0, waitingStart_);
    waitingStart_ = 0;
  }
}

// Once more bytes wait than the string has room to spare, the result is likely to outgrow it:
// from here on it is written to a string of its own.
void SpliceOutput::LeaveWhenCrowded(size_t consumed) {
  const size_t room = std::max<size_t>(text_->capacity() - text_->size(), kSourceChunk * 16);
  if (Waiting() <= room) return;
  const size_t rest = text_->size() - (base_ + consumed);
  own_.reserve(written_ + Waiting() + rest + rest / 16);
  own_.append(*text_, 0, written_);
  own_.append(waiting_, waitingStart_);
  std::string().swap(waiting_);
  waitingStart_ = 0;
  target_ = &own_;
}

void SpliceOutput::Close() {
  if (text_ == nullptr) return;
  if (target_ == &own_) {
    text_->swap(own_);
    std::string().swap(own_);
    return;
  }
  text_->resize(written_);
  text_->append(waiting_, waitingStart_);
  std::string().swap(waiting_);
  waitingStart_ = 0;
}

}  // namespace textmason
