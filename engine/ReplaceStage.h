#pragma once
// Rules applied as a chain of stages through which a text streams in pieces, so that a large file
// is corrected without holding it, or any intermediate text, whole in memory.

#include <string>
#include <string_view>

#include "engine/PatternFinder.h"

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

// A rule in a chain: passes its result on to the next sink.
class RuleStage : public ByteSink {
 public:
  void SetNext(ByteSink* next) { next_ = next; }
  // Forgets any text of an unfinished run (after an error), keeping the buffers.
  virtual void Reset() = 0;

 protected:
  ByteSink* next_ = nullptr;
};

// One plain rule: replaces every occurrence of a pattern in the text streaming through, exactly
// as ReplaceAll does on the whole text. A possible occurrence that a piece cuts off waits, at most
// the pattern's length less one byte, for the next piece.
class ReplaceStage final : public RuleStage {
 public:
  ReplaceStage(std::string_view pattern, std::string replacement, bool ignoreCase);

  void Reset() override;

  void ExpectSize(size_t size) override { next_->ExpectSize(size); }
  void Write(std::string_view bytes) override;
  void Finish() override;

 private:
  void WriteAfterPending(std::string_view bytes);
  // Replaces in `bytes`; unless `final`, the bytes that may begin an occurrence are kept back.
  void Scan(std::string_view bytes, bool final);
  void Emit(std::string_view bytes);
  void Flush();

  PatternFinder finder_;
  std::string replacement_;
  std::string pending_;  // held-back tail, shorter than the pattern
  std::string joined_;   // pending_ and the start of the next piece
  std::string out_;      // output gathered before it is passed on
};

}  // namespace textmason
