#pragma once
// A text that streams in pieces, cut into blocks for the rules to run one at a time.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/FindAutomaton.h"

namespace textmason {

// How a text is cut: blocks of at least `blockSize` bytes, ended at the first cut (a place that
// no find can run across) within `cutSearch` bytes past that. Without one, a block ends at
// blockSize, or, when `longWithoutCut`, at the end of the search.
struct CutLimits {
  size_t blockSize;
  size_t cutSearch;
  bool longWithoutCut;
};

class BlockCutter {
 public:
  using RunBlock = std::function<void(std::string_view block)>;

  BlockCutter(const FindAutomaton& automaton, CutLimits limits)
      : automaton_(automaton), limits_(limits) {}

  // Forgets the text kept so far.
  void Reset() {
    input_.clear();
    inputBegin_ = 0;
  }
  // Takes the next piece of the text and runs every block that ends at a cut; the bytes after
  // the last cut are kept for the next piece.
  void Write(std::string_view piece, const RunBlock& run);
  // The bytes kept, which end the text when no piece follows; valid until Reset or Write.
  std::string_view Rest() const { return std::string_view(input_).substr(inputBegin_); }
  // The last place in `text` where no find can run across a cut, looked for among its last bytes
  // and then as far back as the cut search goes; 0 if there is none.
  size_t LastCut(std::string_view text) const;

 private:
  static constexpr size_t kNoCut = SIZE_MAX;
  // A text shorter than this is kept for the next piece rather than run as a block of its own.
  size_t MinBlock() const { return std::max<size_t>(1, limits_.blockSize / 2); }
  size_t RunBlocks(std::string_view text, const RunBlock& run);
  void DropWhatHasRun();
  size_t NextCut(std::string_view text) const;
  size_t ChooseCut(std::string_view text) const;
  size_t FirstCut(std::string_view text) const;
  size_t CutAfterLeftover(std::string_view piece) const;

  const FindAutomaton& automaton_;
  const CutLimits limits_;
  std::string input_;  // input_[inputBegin_ ..] has not run yet
  size_t inputBegin_ = 0;
};

}  // namespace textmason
