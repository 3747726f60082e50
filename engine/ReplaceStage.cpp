#include "engine/ReplaceStage.h"

#include <algorithm>

namespace textmason {
namespace {

// Output is passed on in pieces of about this size; longer unchanged stretches go on uncopied.
constexpr size_t kOutputPiece = 64 * 1024;
constexpr size_t kPassThrough = 16 * 1024;

}  // namespace

ReplaceStage::ReplaceStage(std::string_view pattern, std::string replacement, bool ignoreCase)
    : finder_(pattern, ignoreCase), replacement_(std::move(replacement)) {
  out_.reserve(kOutputPiece + kPassThrough);
}

void ReplaceStage::Reset() {
  pending_.clear();
  out_.clear();
}

void ReplaceStage::Write(std::string_view bytes) {
  if (pending_.empty()) {
    Scan(bytes, false);
  } else {
    WriteAfterPending(bytes);
  }
}

void ReplaceStage::Finish() {
  if (!pending_.empty()) {
    joined_.swap(pending_);
    pending_.clear();
    Scan(joined_, true);
  }
  Flush();
  next_->Finish();
}

// The held-back bytes and the new piece are one text: occurrences that start in the held-back
// part end within its length plus the pattern's length less one, so only that much is joined.
void ReplaceStage::WriteAfterPending(std::string_view bytes) {
  const size_t m = finder_.Size();
  const size_t held = pending_.size();
  if (held + bytes.size() < 2 * m) {
    joined_.assign(pending_).append(bytes);
    pending_.clear();
    Scan(joined_, false);
    return;
  }
  joined_.assign(pending_).append(bytes.substr(0, m - 1));
  pending_.clear();
  size_t position = 0;
  for (size_t hit; (hit = finder_.Find(joined_, position)) != PatternFinder::npos && hit < held;) {
    Emit(std::string_view(joined_).substr(position, hit - position));
    Emit(replacement_);
    position = hit + m;
  }
  if (position < held) {
    Emit(std::string_view(joined_).substr(position, held - position));
    position = held;
  }
  Scan(bytes.substr(position - held), false);
}

void ReplaceStage::Scan(std::string_view bytes, bool final) {
  const size_t m = finder_.Size();
  size_t position = 0;
  for (size_t hit; (hit = finder_.Find(bytes, position)) != PatternFinder::npos;) {
    Emit(bytes.substr(position, hit - position));
    Emit(replacement_);
    position = hit + m;
  }
  const size_t keep = final ? bytes.size()
                            : std::max(position, bytes.size() - std::min(bytes.size(), m - 1));
  Emit(bytes.substr(position, keep - position));
  pending_.assign(bytes.substr(keep));
}

void ReplaceStage::Emit(std::string_view bytes) {
  if (bytes.size() >= kPassThrough) {
    Flush();
    next_->Write(bytes);
    return;
  }
  out_.append(bytes);
  if (out_.size() >= kOutputPiece) Flush();
}

void ReplaceStage::Flush() {
  if (out_.empty()) return;
  next_->Write(out_);
  out_.clear();
}

}  // namespace textmason
