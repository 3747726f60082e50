#pragma once
// An Aho–Corasick automaton over many find texts: one pass over a text reports every place where
// any of them occurs, overlapping ones included, and the state it ends in tells which of them a
// following text could still complete.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Memory.h"

namespace textmason {

class FindAutomaton {
 public:
  using State = uint32_t;
  static constexpr State kStart = 0;  // nothing of any pattern seen
  static constexpr uint32_t kNoPattern = UINT32_MAX;

  // `patterns` are non-empty and distinct; with ignoreCase they must be upper-cased already (the
  // automaton upper-cases the text it reads, byte by byte, by the code page's map). A pattern is
  // reported by its index in `patterns`. Patterns given in order (of their bytes) are built faster.
  FindAutomaton(const std::vector<std::string_view>& patterns, bool ignoreCase);

  // The length of the longest pattern.
  size_t Longest() const { return longest_; }

  // How many bytes of the text read so far the state stands for: the longest suffix of the text
  // that begins some pattern.
  uint32_t Depth(State state) const { return depth_[Index(state)]; }
  // The state of the next shorter suffix that begins some pattern.
  State Shorter(State state) const { return fail_[Index(state)]; }
  // True when no suffix of the text read so far begins a pattern that is longer than that suffix:
  // no pattern can then occur across the end of the text, whatever follows.
  bool Closed(State state) const { return (node_[Index(state)].flags & kClosed) != 0; }
  // Whether some pattern ends where the text read so far ends. The state says so itself, so that
  // a step that ends no pattern looks at nothing but the transition it takes.
  static bool Reports(State state) { return (state & kReportsBit) != 0; }

  State Next(State state, unsigned char byte) const { return Step(state, classOf_[byte]); }

  // Calls found(pattern) for every pattern that ends where the text read so far ends.
  template <class Found>
  void ForEachPattern(State state, Found&& found) const {
    if (!Reports(state)) return;
    const State index = Index(state);
    for (State s = pattern_[index] != kNoPattern ? index : output_[index]; s != kNone;
         s = output_[s]) {
      found(pattern_[s]);
    }
  }

  // Where the state after text[0, end) is read exactly from the start state: as many bytes back as
  // the longest pattern, or after the last byte among them that no pattern holds.
  size_t ExactFrom(std::string_view text, size_t end) const;

  // The state after reading `text` from `state`.
  State Run(std::string_view text, State state = kStart) const {
    for (const char c : text) state = Next(state, static_cast<unsigned char>(c));
    return state;
  }

  // Steps with the automaton's tables held in a local object, which a loop that stores states
  // through pointers keeps in registers instead of reading them again at every byte.
  class Stepper {
   public:
    explicit Stepper(const FindAutomaton& automaton)
        : automaton_(automaton),
          classOf_(automaton.classOf_),
          dense_(automaton.dense_.data()),
          denseCount_(automaton.denseCount_),
          classCount_(automaton.classCount_) {}

    State Next(State state, unsigned char byte) const {
      const uint8_t byteClass = classOf_[byte];
      const State index = Index(state);
      if (index < denseCount_) return dense_[static_cast<size_t>(index) * classCount_ + byteClass];
      return automaton_.Step(index, byteClass);
    }

   private:
    const FindAutomaton& automaton_;
    const uint8_t* classOf_;
    const State* dense_;
    State denseCount_;
    size_t classCount_;
  };

 private:
  static constexpr uint8_t kReports = 1;  // the state, or a shorter suffix of it, is a pattern
  static constexpr uint8_t kClosed = 2;
  static constexpr State kNone = UINT32_MAX;
  // A state is its number in the tables, with this bit set when it reports a pattern.
  static constexpr State kReportsBit = State{1} << 31;

  static State Index(State state) { return state & ~kReportsBit; }
  State Tagged(State index) const {
    return (node_[index].flags & kReports) != 0 ? index | kReportsBit : index;
  }

  State Step(State state, uint8_t byteClass) const {
    // A byte that no pattern holds ends every suffix that begins one, without a walk along them.
    if (byteClass == 0 && classZeroIsNoByteOfAPattern_) return kStart;
    for (State index = Index(state);; index = Index(fail_[index])) {
      if (index < denseCount_) return dense_[static_cast<size_t>(index) * classCount_ + byteClass];
      const State child = Child(index, byteClass);
      if (child != kNone) return child;
    }
  }

  State Child(State state, uint8_t byteClass) const;
  void AssignClasses(const std::vector<std::string_view>& patterns, bool ignoreCase);
  void BuildTrie(const std::vector<std::string_view>& patterns, std::vector<State>& parent);
  void LinkSuffixes(const std::vector<State>& parent);
  void BuildDenseRows(size_t patternCount);

  size_t longest_ = 0;
  // Byte classes: every byte that some pattern holds (after upper-casing) has a class of its own;
  // all others share class 0, which no pattern contains.
  uint8_t classOf_[256] = {};
  size_t classCount_ = 1;
  bool classZeroIsNoByteOfAPattern_ = true;

  // States in breadth-first order, so that shallow states come first and the children of a state
  // are consecutive: those of state s are node_[s].firstChild .. node_[s + 1].firstChild - 1
  // (node_ ends with one more, which only ends the children of the last state). A step into a
  // child finds its flags with its label, and the children of the next step's state with it.
  struct Node {
    State firstChild;
    uint8_t label;  // the class of the byte that leads into the state
    uint8_t flags;
  };
  Table<Node> node_;
  Table<uint32_t> depth_;
  Table<State> fail_;        // the state of the longest proper suffix
  Table<State> output_;      // the number of the next shorter suffix that is a pattern, or kNone
  Table<uint32_t> pattern_;  // the pattern the state completes, or kNoPattern
  // Complete transition rows for the first denseCount_ states, the ones most often visited; the
  // deeper states look up their children and fall back along their suffixes.
  Table<State> dense_;
  State denseCount_ = 0;
};

}  // namespace textmason
