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

  // The string a sink gathers bytes in before it passes them on, if it has one: the step before
  // it may append to it instead of calling Write, and then calls Appended with the count. The
  // string stays the same object for the whole text. This spares a copy of every byte of the
  // result: one rule over 100 MB takes half the instructions it would take through Write.
  virtual std::string* Buffer() { return nullptr; }
  virtual void Appended(size_t /*count*/) {}
};

// Collects a whole text.
class StringSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  void Finish() override {}
  std::string* Buffer() override { return &text_; }
  std::string& Text() { return text_; }

 private:
  std::string text_;
};

}  // namespace textmason
