#include "engine/BlockText.h"

#include <algorithm>

namespace textmason {

// Without room enough in front, the text moves back by at least its own length, so that each
// byte is moved a bounded number of times.
void BlockText::Prepend(std::string_view bytes) {
  if (!owned_ || begin_ < bytes.size()) {
    const std::string_view text = View();
    const size_t room = std::max(bytes.size(), text.size());
    spare_.resize(room);
    spare_.append(text);
    buffer_.swap(spare_);
    spare_.clear();
    begin_ = room;
    owned_ = true;
  }
  begin_ -= bytes.size();
  std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<ptrdiff_t>(begin_));
}

void BlockText::DropBack(size_t count) {
  if (owned_) {
    buffer_.resize(buffer_.size() - count);
  } else {
    borrowed_.remove_suffix(count);
  }
}

void BlockText::MoveTo(std::string& out) {
  // A smaller buffer is not taken in exchange: the text that `out` gathers would soon outgrow it.
  if (owned_ && begin_ == 0 && out.empty() && buffer_.capacity() >= out.capacity()) {
    out.swap(buffer_);
  } else {
    out.append(View());
  }
  buffer_.clear();
  Clear();
}

}  // namespace textmason
