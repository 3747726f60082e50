#pragma once
// A short text that knows where every pattern of an automaton occurs in it, overlapping
// occurrences included, and keeps knowing through replacements at no more cost than the bytes
// they touch: it keeps the automaton's state after each byte, so that after an edit it scans only
// the new bytes and the ones after them up to where the state is as it was before.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FindAutomaton.h"

namespace textmason {

class ScannedText {
 public:
  // `patternSizes[p]` is the length of the automaton's pattern p.
  ScannedText(const FindAutomaton& automaton, const std::vector<uint32_t>& patternSizes);

  std::string_view View() const { return text_; }
  // The automaton's state after the whole text, read from its start.
  FindAutomaton::State EndState() const {
    return states_.empty() ? FindAutomaton::kStart : states_.back();
  }
  size_t Occurrences() const { return found_.size(); }

  // Becomes `text` with its occurrences. Gives up, left empty, and returns false once the
  // patterns met times the occurrences found exceed `workLimit`: a text so full of them is run
  // without knowing their places.
  bool Assign(std::string_view text, size_t workLimit = SIZE_MAX);
  void Clear() { Assign({}); }
  // The occurrences of the pattern that a search from left to right replaces: the leftmost, then
  // the leftmost that begins after it ends, and so on. Their positions, ascending, go to `begins`.
  void Leftmost(uint32_t pattern, std::vector<uint32_t>& begins);
  // Replaces the `size` bytes at each of `at` (ascending, not overlapping) by `bytes`.
  // `fromStart`, when given, holds the automaton's state after each of `bytes` read from its start
  // state: where a replacement follows a byte that leaves the automaton there, its states are
  // taken from it instead of being read one after another.
  void Replace(const std::vector<uint32_t>& at, size_t size, std::string_view bytes,
               std::span<const FindAutomaton::State> fromStart = {});
  void Prepend(std::string_view bytes) { Replace({0}, 0, bytes); }
  void DropBack(size_t count);

  // The patterns that occur again, after none of their occurrences were left, since the last
  // call; the caller takes them and clears the list.
  std::vector<uint32_t>& Appeared() { return appeared_; }

 private:
  struct Occurrence {
    uint32_t begin;
    uint32_t end;
    uint32_t pattern;
  };

  bool GiveUp();
  void Add(std::vector<Occurrence>& found, uint32_t end, uint32_t pattern);
  void Uncount(uint32_t pattern);
  void ReplaceInPlace(const std::vector<uint32_t>& at, size_t size, std::string_view bytes,
                      std::span<const FindAutomaton::State> fromStart);
  void Rebuild(const std::vector<uint32_t>& at, size_t size, std::string_view bytes,
               std::span<const FindAutomaton::State> fromStart);
  void AddNewFromStart(std::span<const FindAutomaton::State> fromStart, size_t end,
                       size_t changedEnd);
  size_t KeepUntouched(const std::vector<uint32_t>& at, size_t size, size_t replacementSize,
                       std::vector<Occurrence>& kept);
  size_t KeepAroundOne(uint32_t first, size_t size, size_t replacementSize);
  size_t FirstBeginningFrom(uint32_t reach, uint32_t position) const;
  FindAutomaton::State Read(size_t i, size_t changedEnd);
  void AddNew(FindAutomaton::State state, uint32_t end, size_t changedEnd);
  bool Settled(FindAutomaton::State state, FindAutomaton::State before, size_t end,
               size_t changedEnd) const;
  static constexpr size_t kUnknown = SIZE_MAX;
  void TakeAdded(size_t from = kUnknown);
  void CopyUnchanged(size_t from, size_t to, bool& inStep, size_t changedEnd);
  void ReadNew(unsigned char byte, size_t changedEnd);

  const FindAutomaton& automaton_;
  const std::vector<uint32_t>& patternSizes_;
  std::string text_;
  std::vector<FindAutomaton::State> states_;  // the state after each byte of text_
  std::vector<Occurrence> found_;             // every occurrence in text_, by where it begins
  size_t leftmostAt_ = 0;        // where in found_ the first occurrence that Leftmost chose was
  std::vector<uint32_t> count_;  // occurrences in found_, by pattern
  std::vector<uint32_t> appeared_;
  std::array<std::vector<Occurrence>, 3> partFound_;  // of the parts of a text after the first

  // The text being made by Replace.
  std::string newText_;
  std::vector<FindAutomaton::State> newStates_;
  std::vector<Occurrence> newFound_;
  std::vector<Occurrence> added_;  // occurrences a replacement made
};

}  // namespace textmason
