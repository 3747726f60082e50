#pragma once
// Runs the blocks of a long text on several threads at once.
//
// The text is cut into chunks of many blocks, at places that no find runs across where there are
// any. Each chunk runs through the rules on a thread of its own as if it began the text, and the
// results are joined in order. That is exact whenever the chunk before held no bytes back at its
// end, which a cut nearly always gives; otherwise the chunk runs again, in order, after those
// bytes, and the chunks after it run in order until one ends holding none. So the result and the
// count of replacements are those of one runner over the whole text.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/BlockCutter.h"
#include "engine/BlockRunner.h"

namespace textmason {

class CompiledRules;

class ParallelChunks {
 public:
  // Chunks are at least `chunkLimits.blockSize` long where a cut allows, and end at the last cut
  // within `chunkLimits.cutSearch` of the text at hand. `inOrder` runs the chunks that run in
  // order, on the calling thread; `threads` more run the others, each with a cutter of
  // `blockLimits` and a runner of its own.
  ParallelChunks(const CompiledRules& rules, bool scanning, CutLimits blockLimits,
                 CutLimits chunkLimits, size_t threads, BlockCutter& inOrderCutter,
                 BlockRunner& inOrderRunner);
  ParallelChunks(const ParallelChunks&) = delete;
  ParallelChunks& operator=(const ParallelChunks&) = delete;
  ~ParallelChunks();

  // Forgets any text of an unfinished run, once the chunks at work are done.
  void Reset();
  // Starts the threads unless they run already. Returns false when the system starts none (the
  // text then goes on in order).
  bool StartThreads();
  // Goes on with a text that the in-order runner has run so far: its rules hold back `heldBack`,
  // and `rest` has not run yet.
  void TakeOver(BlockRunner::HeldBack heldBack, std::string_view rest);
  // Takes the next piece of the text and appends to `out` the results of the chunks done so far.
  void Write(std::string_view bytes, std::string& out);
  // Ends the text: appends the rest of the result to `out`.
  void Finish(std::string& out);
  // How many occurrences the rules replaced in the chunks joined since the last Reset.
  uint64_t Replacements() const { return replacements_; }

 private:
  struct Chunk {
    std::string text;
    bool last = false;
    bool done = false;
    std::string result;
    BlockRunner::HeldBack heldBack;  // at the end of the chunk
    uint64_t replacements = 0;
    std::exception_ptr error;
  };
  struct Worker {
    Worker(const CompiledRules& rules, bool scanning, CutLimits limits);
    BlockCutter cutter;
    BlockRunner runner;
    std::thread thread;
  };

  std::unique_ptr<Chunk> NewChunk();
  void CutChunk(std::string& out);
  static void RunChunk(BlockCutter& cutter, BlockRunner& runner, BlockRunner::HeldBack heldBack,
                       Chunk& chunk);
  void Submit(std::unique_ptr<Chunk> chunk, std::string& out);
  void Work(Worker& worker);
  bool FrontDone();
  void JoinFront(std::string& out);
  void Join(Chunk& chunk, std::string& out);

  const CompiledRules& rules_;
  const bool scanning_;
  const CutLimits blockLimits_;
  const size_t threads_;
  const size_t chunkSize_;
  const BlockCutter chunkCutter_;  // finds where chunks end
  BlockCutter& inOrderCutter_;
  BlockRunner& inOrderRunner_;
  std::vector<std::unique_ptr<Worker>> workers_;  // by StartThreads, kept for later texts

  std::mutex mutex_;
  std::condition_variable toStartChanged_, doneChanged_;
  std::deque<std::unique_ptr<Chunk>> inFlight_;  // in the order of the text
  std::deque<Chunk*> toStart_;
  std::vector<std::unique_ptr<Chunk>> spare_;  // joined chunks, kept with their memory
  std::unique_ptr<Chunk> filling_;             // takes the text until it is long enough
  bool stopping_ = false;

  BlockRunner::HeldBack carried_;  // held back at the end of the last chunk joined
  uint64_t replacements_ = 0;
};

}  // namespace textmason
