#include "engine/FindAutomaton.h"

#include <algorithm>
#include <numeric>

#include "platform/CodePage.h"
#include "platform/Error.h"

namespace textmason {
namespace {

// Complete transition rows take this much memory for each pattern, within the bounds below: the
// text of a long list visits deep states as well as shallow ones, and a step through a complete
// row costs one lookup where a step through a state's children and suffixes costs several.
constexpr size_t kDenseRowBytesPerPattern = 320;
constexpr size_t kLeastDenseRowBytes = size_t{4} << 20;
constexpr size_t kMostDenseRowBytes = size_t{32} << 20;

}  // namespace

FindAutomaton::FindAutomaton(const std::vector<std::string_view>& patterns, bool ignoreCase) {
  AssignClasses(patterns, ignoreCase);
  std::vector<State> parent;
  BuildTrie(patterns, parent);
  LinkSuffixes(parent);
  BuildDenseRows(patterns.size());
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
  classZeroIsNoByteOfAPattern_ = !everyByte;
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

size_t FindAutomaton::ExactFrom(std::string_view text, size_t end) const {
  const size_t from = end - std::min(end, longest_);
  if (!classZeroIsNoByteOfAPattern_) return from;
  for (size_t i = end; i > from; --i) {
    if (classOf_[static_cast<unsigned char>(text[i - 1])] == 0) return i;
  }
  return from;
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
  // Room for the most states the patterns can make (a byte each, and the start), so that the
  // tables are never moved as they grow; what is not used is never touched.
  const size_t mostStates = std::min<size_t>(
      kReportsBit,
      std::accumulate(patterns.begin(), patterns.end(), size_t{1},
                      [](size_t sum, std::string_view pattern) { return sum + pattern.size(); }));
  parent.reserve(mostStates);
  node_.reserve(mostStates + 1);
  depth_.reserve(mostStates);
  pattern_.reserve(mostStates);
  parent.assign(1, kNone);
  node_.assign(1, {});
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
        if (parent.size() == kReportsBit) throw Error("The finds are longer than 2 GB together.");
        parent.push_back(previousParent);
        node_.push_back({.firstChild = 0, .label = byteClass, .flags = 0});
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
  node_.push_back({});
  for (size_t s = 1; s < count; ++s) ++node_[parent[s] + 1].firstChild;
  node_[0].firstChild = 1;
  for (size_t s = 0; s < count; ++s) node_[s + 1].firstChild += node_[s].firstChild;
}

// The child of a state (by its number) that the byte class leads to, or kNone.
FindAutomaton::State FindAutomaton::Child(State index, uint8_t byteClass) const {
  const Node* first = node_.data() + node_[index].firstChild;
  const Node* last = node_.data() + node_[index + 1].firstChild;
  const Node* found = std::ranges::lower_bound(first, last, byteClass, {}, &Node::label);
  if (found == last || found->label != byteClass) return kNone;
  return Tagged(static_cast<State>(found - node_.data()));
}

void FindAutomaton::LinkSuffixes(const std::vector<State>& parent) {
  const size_t count = parent.size();
  fail_.assign(count, kStart);
  output_.assign(count, kNone);
  node_[kStart].flags = kClosed;
  // A suffix is shorter than the state, so it comes first and is complete when the state is made.
  for (State s = 1; s < count; ++s) {
    if (parent[s] != kStart) {
      for (State f = Index(fail_[parent[s]]);; f = Index(fail_[f])) {
        const State child = Child(f, node_[s].label);
        if (child != kNone) {
          fail_[s] = child;
          break;
        }
        if (f == kStart) break;
      }
    }
    const State shorter = Index(fail_[s]);
    output_[s] = pattern_[shorter] != kNoPattern ? shorter : output_[shorter];
    const bool leaf = node_[s].firstChild == node_[s + 1].firstChild;
    node_[s].flags =
        static_cast<uint8_t>((pattern_[s] != kNoPattern || output_[s] != kNone ? kReports : 0) |
                             (leaf && (node_[shorter].flags & kClosed) ? kClosed : 0));
  }
}

void FindAutomaton::BuildDenseRows(size_t patternCount) {
  const size_t count = fail_.size();
  const size_t bytes = std::clamp(patternCount * kDenseRowBytesPerPattern, kLeastDenseRowBytes,
                                  kMostDenseRowBytes);
  denseCount_ =
      static_cast<State>(std::clamp<size_t>(bytes / (classCount_ * sizeof(State)), 1, count));
  dense_.assign(static_cast<size_t>(denseCount_) * classCount_, kStart);
  for (State s = 0; s < denseCount_; ++s) {
    State* row = dense_.data() + static_cast<size_t>(s) * classCount_;
    if (s != kStart) {  // a missing child leads where the longest proper suffix leads
      const State* shorter = dense_.data() + static_cast<size_t>(Index(fail_[s])) * classCount_;
      std::copy(shorter, shorter + classCount_, row);
    }
    for (State child = node_[s].firstChild; child < node_[s + 1].firstChild; ++child) {
      row[node_[child].label] = Tagged(child);
    }
  }
}

}  // namespace textmason
