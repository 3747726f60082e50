#include "engine/ParallelChunks.h"

#include <system_error>
#include <utility>

#include "engine/CompiledRules.h"

namespace textmason {

ParallelChunks::Worker::Worker(const CompiledRules& rules, bool scanning, CutLimits limits)
    : cutter(rules.Automaton(), limits), runner(rules, scanning) {}

ParallelChunks::ParallelChunks(const CompiledRules& rules, bool scanning, CutLimits blockLimits,
                               CutLimits chunkLimits, size_t threads, BlockCutter& inOrderCutter,
                               BlockRunner& inOrderRunner)
    : rules_(rules),
      scanning_(scanning),
      blockLimits_(blockLimits),
      threads_(threads),
      chunkSize_(chunkLimits.blockSize),
      chunkCutter_(rules.Automaton(), chunkLimits),
      inOrderCutter_(inOrderCutter),
      inOrderRunner_(inOrderRunner) {}

ParallelChunks::~ParallelChunks() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  toStartChanged_.notify_all();
  for (const auto& worker : workers_) worker->thread.join();
}

void ParallelChunks::Reset() {
  {
    std::unique_lock lock(mutex_);
    for (Chunk* chunk : toStart_) chunk->done = true;
    toStart_.clear();
    doneChanged_.wait(lock, [this] {
      for (const auto& chunk : inFlight_)
        if (!chunk->done) return false;
      return true;
    });
  }
  for (auto& chunk : inFlight_) spare_.push_back(std::move(chunk));
  inFlight_.clear();
  if (filling_) spare_.push_back(std::move(filling_));
  carried_.clear();
  replacements_ = 0;
}

void ParallelChunks::TakeOver(BlockRunner::HeldBack heldBack, std::string_view rest) {
  carried_ = std::move(heldBack);
  filling_ = NewChunk();
  filling_->text.assign(rest);
}

// A long piece is taken a chunk at a time, so that its chunks run on every thread. At most one
// chunk is joined to the result for each chunk taken, so that the buffer the result goes to, when
// the pieces are shorter than a chunk, takes no more than one chunk at a time and keeps its size.
// The text waits for the first chunk only when more than one chunk for each thread and one besides
// are at work or waiting.
void ParallelChunks::Write(std::string_view bytes, std::string& out) {
  do {
    const std::string_view part = bytes.substr(0, chunkSize_);
    bytes.remove_prefix(part.size());
    if (!filling_) filling_ = NewChunk();
    filling_->text.append(part);
    if (filling_->text.size() >= chunkSize_) CutChunk(out);
    if (!inFlight_.empty() && (inFlight_.size() > threads_ + 1 || FrontDone())) JoinFront(out);
  } while (!bytes.empty());
}

void ParallelChunks::Finish(std::string& out) {
  if (!filling_) filling_ = NewChunk();
  filling_->last = true;
  Submit(std::move(filling_), out);
  while (!inFlight_.empty()) JoinFront(out);
}

// Chunks keep their memory from one use to the next: a buffer of a megabyte taken anew costs a
// page fault for every 4 KB.
std::unique_ptr<ParallelChunks::Chunk> ParallelChunks::NewChunk() {
  std::unique_ptr<Chunk> chunk;
  if (spare_.empty()) {
    chunk = std::make_unique<Chunk>();
    chunk->text.reserve(2 * chunkSize_);
  } else {
    chunk = std::move(spare_.back());
    spare_.pop_back();
  }
  chunk->text.clear();
  chunk->last = false;
  chunk->done = false;
  chunk->error = nullptr;
  return chunk;
}

// A chunk ends at the last cut near the end of the text so far, so that little of it is copied
// into the next. A text with no cut near its end is cut there once it is twice as long as a
// chunk, and the bytes its rules hold back carry over.
void ParallelChunks::CutChunk(std::string& out) {
  const std::string_view text = filling_->text;
  size_t cut = chunkCutter_.LastCut(text);
  if (cut < chunkSize_ / 2) {
    if (text.size() < 2 * chunkSize_) return;
    cut = text.size();
  }
  std::unique_ptr<Chunk> next = NewChunk();
  next->text.assign(text.substr(cut));
  filling_->text.resize(cut);
  Submit(std::exchange(filling_, std::move(next)), out);
}

// After a chunk whose rules held bytes back, running the next one from a clean start would most
// likely be in vain (a text with no cut, as one letter repeated, holds bytes back at every end):
// once the chunks at work are joined, it runs here in order, as does the last chunk of a text
// with no chunk at work.
void ParallelChunks::Submit(std::unique_ptr<Chunk> chunk, std::string& out) {
  if (!carried_.empty()) {
    while (!inFlight_.empty()) JoinFront(out);
  }
  if (inFlight_.empty() && (chunk->last || !carried_.empty())) {
    Join(*chunk, out);
    spare_.push_back(std::move(chunk));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    toStart_.push_back(chunk.get());
  }
  inFlight_.push_back(std::move(chunk));
  toStartChanged_.notify_one();
}

// A system that refuses more threads leaves the chunks to those it started.
bool ParallelChunks::StartThreads() {
  while (workers_.size() < threads_) {
    auto worker = std::make_unique<Worker>(rules_, scanning_, blockLimits_);
    try {
      worker->thread = std::thread([this, &worker = *worker] { Work(worker); });
    } catch (const std::system_error&) {
      break;
    }
    workers_.push_back(std::move(worker));
  }
  return !workers_.empty();
}

void ParallelChunks::Work(Worker& worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    toStartChanged_.wait(lock, [this] { return stopping_ || !toStart_.empty(); });
    if (stopping_) return;
    Chunk& chunk = *toStart_.front();
    toStart_.pop_front();
    lock.unlock();
    try {
      RunChunk(worker.cutter, worker.runner, {}, chunk);
    } catch (...) {
      chunk.error = std::current_exception();
    }
    lock.lock();
    chunk.done = true;
    doneChanged_.notify_all();
  }
}

bool ParallelChunks::FrontDone() {
  std::lock_guard lock(mutex_);
  return inFlight_.front()->done;
}

// Waits for the first chunk at work and joins it to the result.
void ParallelChunks::JoinFront(std::string& out) {
  std::unique_ptr<Chunk> chunk = std::move(inFlight_.front());
  inFlight_.pop_front();
  {
    std::unique_lock lock(mutex_);
    doneChanged_.wait(lock, [&] { return chunk->done; });
  }
  Join(*chunk, out);
  spare_.push_back(std::move(chunk));
}

// A chunk that ran from a clean start is right when nothing was held back before it; after bytes
// held back it runs again, here, in order, as does a chunk that has not run (see Submit).
void ParallelChunks::Join(Chunk& chunk, std::string& out) {
  if (chunk.error) std::rethrow_exception(chunk.error);
  if (!chunk.done || !carried_.empty()) {
    RunChunk(inOrderCutter_, inOrderRunner_, std::exchange(carried_, {}), chunk);
  }
  out.append(chunk.result);
  carried_ = std::move(chunk.heldBack);
  replacements_ += chunk.replacements;
}

// Runs a chunk through the rules after the bytes they held back before it, as PlainRuleRun runs a
// whole text: its blocks end at cuts, and the bytes after the last one end it.
void ParallelChunks::RunChunk(BlockCutter& cutter, BlockRunner& runner,
                              BlockRunner::HeldBack heldBack, Chunk& chunk) {
  chunk.result.clear();
  chunk.result.reserve(chunk.text.size() + chunk.text.size() / 8);
  runner.Reset();
  runner.GiveHeldBack(std::move(heldBack));
  cutter.Reset();
  cutter.Write(chunk.text, [&](std::string_view block) { runner.Run(block, false, chunk.result); });
  runner.RunRest(cutter.Rest(), chunk.last, chunk.result);
  chunk.heldBack = runner.TakeHeldBack();
  chunk.replacements = runner.Replacements();
  cutter.Reset();
}

}  // namespace textmason
