#include "engine/BlockCutter.h"

#include <algorithm>

namespace textmason {
namespace {

// A text's last cut is looked for first among this many bytes at its end.
constexpr size_t kLastCutWindow = 64;

}  // namespace

// A piece runs in blocks straight from where it is; only what is left over at its end, after the
// last cut, is kept. That leftover runs in front of the next piece's first bytes up to the first
// cut among them, so that only a few of those bytes are copied; with no cut close by, the whole
// piece joins it.
void BlockCutter::Write(std::string_view piece, const RunBlock& run) {
  if (inputBegin_ < input_.size()) {
    const size_t cut = piece.size() >= MinBlock() ? CutAfterLeftover(piece) : kNoCut;
    if (cut == kNoCut) {
      input_.append(piece);
      inputBegin_ += RunBlocks(std::string_view(input_).substr(inputBegin_), run);
      DropWhatHasRun();
      return;
    }
    input_.append(piece.substr(0, cut));
    const std::string_view joined = std::string_view(input_).substr(inputBegin_);
    const size_t ran = RunBlocks(joined, run);
    if (ran < joined.size()) run(joined.substr(ran));  // it ends at a cut
    piece.remove_prefix(cut);
  }
  piece.remove_prefix(RunBlocks(piece, run));
  input_.assign(piece);
  inputBegin_ = 0;
}

// Runs blocks from the start of a text that goes on after it, as long as there is a cut to end one
// at. Returns how many bytes ran.
size_t BlockCutter::RunBlocks(std::string_view text, const RunBlock& run) {
  size_t ran = 0;
  for (size_t cut; (cut = NextCut(text.substr(ran))) > 0; ran += cut) {
    run(text.substr(ran, cut));
  }
  return ran;
}

// What has run is dropped once it is at least as long as what is left, so that every byte is moved
// a bounded number of times.
void BlockCutter::DropWhatHasRun() {
  if (inputBegin_ > 0 && inputBegin_ >= input_.size() - inputBegin_) {
    input_.erase(0, inputBegin_);
    inputBegin_ = 0;
  }
}

// Where the next block of a text that goes on after it ends, or 0 to keep the text for later. A
// text too short for a whole block runs, where blocks are cut short without a cut, up to its last
// cut, so that little of it is kept and copied.
size_t BlockCutter::NextCut(std::string_view text) const {
  if (text.size() >= limits_.blockSize + limits_.cutSearch) return ChooseCut(text);
  const size_t cut = FirstCut(text);
  if (cut > 0 || limits_.longWithoutCut || text.size() < MinBlock()) return cut;
  return LastCut(text);
}

// The first cut at or after the block size, or, when there is none close by, the block size or
// the end of the search.
size_t BlockCutter::ChooseCut(std::string_view text) const {
  const size_t cut = FirstCut(text);
  if (cut > 0) return cut;
  return limits_.longWithoutCut ? std::min(text.size(), limits_.blockSize + limits_.cutSearch)
                                : limits_.blockSize;
}

// The first place at or after the block size, and within the cut search past it, where no find
// can run across a cut; 0 if there is none. The scan starts where the automaton's state at the
// block size is exact.
size_t BlockCutter::FirstCut(std::string_view text) const {
  const size_t block = limits_.blockSize;
  if (text.size() < block) return 0;
  const size_t limit = std::min(text.size(), block + limits_.cutSearch);
  FindAutomaton::State state = FindAutomaton::kStart;
  for (size_t p = automaton_.ExactFrom(text, block); p < limit; ++p) {
    state = automaton_.Next(state, static_cast<unsigned char>(text[p]));
    if (p + 1 >= block && automaton_.Closed(state)) return p + 1;
  }
  return 0;
}

size_t BlockCutter::LastCut(std::string_view text) const {
  const size_t longest = automaton_.Longest();
  for (size_t window = std::min(kLastCutWindow, limits_.cutSearch);; window = limits_.cutSearch) {
    const size_t from = text.size() - std::min(text.size(), window + longest);
    // The state is exact once it has read as far as the longest find, or from the block's start.
    const size_t exactFrom = from == 0 ? 0 : from + longest;
    FindAutomaton::State state = FindAutomaton::kStart;
    size_t cut = 0;
    for (size_t p = from; p < text.size(); ++p) {
      state = automaton_.Next(state, static_cast<unsigned char>(text[p]));
      if (p + 1 >= exactFrom && automaton_.Closed(state)) cut = p + 1;
    }
    if (cut > 0 || from == 0 || window >= limits_.cutSearch) return cut;
  }
}

// The first place in the piece where a block that begins with what is left over from the last
// piece can end, or kNoCut if there is none within the cut search.
size_t BlockCutter::CutAfterLeftover(std::string_view piece) const {
  const std::string_view leftover = Rest();
  FindAutomaton::State state =
      automaton_.Run(leftover.substr(automaton_.ExactFrom(leftover, leftover.size())));
  const size_t limit = std::min(piece.size(), limits_.cutSearch);
  if (automaton_.Closed(state)) return 0;
  for (size_t p = 0; p < limit; ++p) {
    state = automaton_.Next(state, static_cast<unsigned char>(piece[p]));
    if (automaton_.Closed(state)) return p + 1;
  }
  return kNoCut;
}

}  // namespace textmason
