#pragma once
// The in-place output buffer of the splice writer (storage/XmlSplice.h). Not for use outside
// storage/.

#include <cstddef>
#include <string>
#include <string_view>

namespace textmason {

// Where a SpliceWriter puts its result: after what a string holds, or over the source itself in
// the string that holds it, so that a large document is not held twice. Positions are those of
// the source. Writing in place, a result byte goes where the source is no longer read; the bytes
// a longer text pushes ahead wait in a buffer of their own until the walk has read past where
// they go. Should that buffer grow beyond the room the string has spare, the rest of the result
// goes to a string of its own, which takes the source's place at the end.
class SpliceOutput {
 public:
  explicit SpliceOutput(std::string& out) : target_(&out) {}
  // The source is `text` from `sourceStart` on.
  SpliceOutput(std::string& text, size_t sourceStart) : text_(&text), base_(sourceStart) {
    written_ = sourceStart;
  }
  SpliceOutput(const SpliceOutput&) = delete;
  SpliceOutput& operator=(const SpliceOutput&) = delete;

  // The source's bytes from `from` to `to` come next; the source before `to` is not read again.
  void CopySource(std::string_view source, size_t from, size_t to);
  // `bytes` (not the source's) come next; the source before `consumed` is not read again.
  void Append(std::string_view bytes, size_t consumed);
  // After the last byte: in place, `text` becomes the result (with what stood before the source).
  void Close();

 private:
  size_t Waiting() const { return waiting_.size() - waitingStart_; }
  void Flush(size_t limit);
  void LeaveWhenCrowded(size_t consumed);

  std::string* target_ = nullptr;  // where the result is appended, unless it is written in place
  std::string* text_ = nullptr;    // the string that holds the source, when written in place
  size_t base_ = 0;                // where the source starts in *text_
  size_t written_ = 0;             // in place: the result so far is (*text_)[0, written_)
  std::string waiting_;            // in place: result bytes past written_ that wait for room
  size_t waitingStart_ = 0;        // the bytes of waiting_ before this are written
  std::string own_;                // the result, once it no longer fits in place
};

}  // namespace textmason
