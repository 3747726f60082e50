#pragma once
// Where a text goes piece by piece: the next step of a correction, or its end.

#include <string>
#include <string_view>

namespace textmason {

// Receives a text piece by piece, then Finish() once at its end.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Says that the text to come is about `size` bytes long, so that a sink which gathers it can
  // take the memory once.
  virtual void ExpectSize(size_t /*size*/) {}
  virtual void Write(std::string_view bytes) = 0;
  virtual void Finish() = 0;
};

// Collects a whole text.
class StringSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  void Finish() override {}
  std::string& Text() { return text_; }

 private:
  std::string text_;
};

}  // namespace textmason
