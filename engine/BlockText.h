#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textmason {

// A block's text that grows at its front as cheaply as at its back: it keeps room before its
// first byte, so that bytes put in front of a block cost as much as they are long, not as long as
// the block. It starts as a view of bytes it does not own, copied only when it changes.
class BlockText {
 public:
  std::string_view View() const {
    return owned_ ? std::string_view(buffer_).substr(begin_) : borrowed_;
  }
  size_t Size() const { return View().size(); }
  // The bytes must stay as they are until the text changes or is cleared.
  void Borrow(std::string_view bytes) {
    borrowed_ = bytes;
    owned_ = false;
  }
  void Prepend(std::string_view bytes);
  // Becomes `bytes`, which is left with the old buffer.
  void Take(std::string& bytes) {
    buffer_.swap(bytes);
    begin_ = 0;
    owned_ = true;
  }
  void DropBack(size_t count);
  // Appends the text to `out` and clears it; an empty `out` takes the buffer instead, unless its
  // own is larger.
  void MoveTo(std::string& out);
  void Clear() { Borrow({}); }

 private:
  std::string buffer_, spare_;
  size_t begin_ = 0;  // an owned text is buffer_[begin_ ..]
  std::string_view borrowed_;
  bool owned_ = false;
};

}  // namespace textmason
