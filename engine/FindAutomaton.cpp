#include "engine/FindAutomaton.h"

#include <algorithm>
#include <numeric>

#include "platform/CodePage.h"

namespace textmason {
namespace {

// Complete transition rows take at most this much memory, whatever the number of patterns.
constexpr size_t kDenseRowBytes = 4 << 20;

}  // namespace

FindAutomaton::FindAutomaton(const std::vector<std::string_view>& patterns, bool ignoreCase) {
  AssignClasses(patterns, ignoreCase);
  std::vector<State> parent;
  BuildTrie(patterns, parent);
  LinkSuffixes(parent);
  BuildDenseRows();
}

void FindAutomaton::AssignClasses(const std::vector<std::string_view>& patterns, bool ignoreCase) {
  bool present[256] = {};
  for (std::string_view pattern : patterns) {
    for (char c : pattern) present[static_cast<unsigned char>(c)] = true;
    longest_ = std::max(longest_, pattern.size());
  }
  // Class 0 is left to the bytes no pattern holds, unless there are none.
  const bool everyByte =
      std::all_of(std::begin(present), std::end(present), [](bool p) { return p; });
  uint8_t patternClass[256] = {};
  size_t next = everyByte ? 0 : 1;
  for (int b = 0; b < 256; ++b) {
    if (present[b]) patternClass[b] = static_cast<uint8_t>(next++);
  }
  classCount_ = next;
  for (int b = 0; b < 256; ++b) {
    const uint8_t comparable = ignoreCase ? UpperCase(static_cast<uint8_t>(b)) : b;
    classOf_[b] = patternClass[comparable];
  }
}

// Builds the trie level by level over the patterns in sorted order: at every depth the patterns
// that share a prefix are neighbours, so each new state is made once, states come out in
// breadth-first order and the children of a state are consecutive and sorted by class. A pattern
// byte takes its class through classOf_, the table for text bytes: with ignoreCase the pattern is
// upper-cased already, and upper-casing it again changes nothing.
void FindAutomaton::BuildTrie(const std::vector<std::string_view>& patterns,
                              std::vector<State>& parent) {
  std::vector<uint32_t> active(patterns.size());
  std::iota(active.begin(), active.end(), 0u);
  const auto byText = [&patterns](uint32_t a, uint32_t b) { return patterns[a] < patterns[b]; };
  if (!std::is_sorted(active.begin(), active.end(), byText)) {
    std::sort(active.begin(), active.end(), byText);
  }
  std::vector<State> current(patterns.size(), kStart);
  parent.assign(1, kNone);
  label_.assign(1, 0);
  depth_.assign(1, 0);
  pattern_.assign(1, kNoPattern);
  std::vector<uint32_t> longer;
  for (uint32_t d = 0; !active.empty(); ++d) {
    longer.clear();
    State previousParent = kNone;
    uint8_t previousLabel = 0;
    for (uint32_t index : active) {
      const std::string_view pattern = patterns[index];
      const uint8_t byteClass = classOf_[static_cast<unsigned char>(pattern[d])];
      if (current[index] != previousParent || byteClass != previousLabel) {
        previousParent = current[index];
        previousLabel = byteClass;
        parent.push_back(previousParent);
        label_.push_back(byteClass);
        depth_.push_back(d + 1);
        pattern_.push_back(kNoPattern);
      }
      current[index] = static_cast<State>(parent.size() - 1);
      if (pattern.size() == d + 1) {
        pattern_[current[index]] = index;
      } else {
        longer.push_back(index);
      }
    }
    active.swap(longer);
  }
  const size_t count = parent.size();
  firstChild_.assign(count + 1, 0);
  for (size_t s = 1; s < count; ++s) ++firstChild_[parent[s] + 1];
  firstChild_[0] = 1;
  for (size_t s = 0; s < count; ++s) firstChild_[s + 1] += firstChild_[s];
}

FindAutomaton::State FindAutomaton::Child(State state, uint8_t byteClass) const {
  const uint8_t* first = label_.data() + firstChild_[state];
  const uint8_t* last = label_.data() + firstChild_[state + 1];
  const uint8_t* found = std::lower_bound(first, last, byteClass);
  return found != last && *found == byteClass ? static_cast<State>(found - label_.data()) : kNone;
}

void FindAutomaton::LinkSuffixes(const std::vector<State>& parent) {
  const size_t count = parent.size();
  fail_.assign(count, kStart);
  output_.assign(count, kNone);
  flags_.assign(count, 0);
  flags_[kStart] = kClosed;
  for (State s = 1; s < count; ++s) {
    if (parent[s] != kStart) {
      for (State f = fail_[parent[s]];; f = fail_[f]) {
        const State child = Child(f, label_[s]);
        if (child != kNone) {
          fail_[s] = child;
          break;
        }
        if (f == kStart) break;
      }
    }
    const State shorter = fail_[s];
    output_[s] = pattern_[shorter] != kNoPattern ? shorter : output_[shorter];
    const bool leaf = firstChild_[s] == firstChild_[s + 1];
    flags_[s] =
        static_cast<uint8_t>((pattern_[s] != kNoPattern || output_[s] != kNone ? kReports : 0) |
                             (leaf && (flags_[shorter] & kClosed) ? kClosed : 0));
  }
}

void FindAutomaton::BuildDenseRows() {
  const size_t count = fail_.size();
  denseCount_ = static_cast<State>(
      std::clamp<size_t>(kDenseRowBytes / (classCount_ * sizeof(State)), 1, count));
  dense_.assign(static_cast<size_t>(denseCount_) * classCount_, kStart);
  for (State s = 0; s < denseCount_; ++s) {
    State* row = dense_.data() + static_cast<size_t>(s) * classCount_;
    if (s != kStart) {  // a missing child leads where the longest proper suffix leads
      const State* shorter = dense_.data() + static_cast<size_t>(fail_[s]) * classCount_;
      std::copy(shorter, shorter + classCount_, row);
    }
    for (State child = firstChild_[s]; child < firstChild_[s + 1]; ++child) {
      row[label_[child]] = child;
    }
  }
}

}  // namespace textmason
