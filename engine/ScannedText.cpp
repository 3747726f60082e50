#include "engine/ScannedText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/Error.h"

namespace textmason {
namespace {

// Replacements that change the text's length move the bytes after them, each; more of them than
// this rebuild the text once instead.
constexpr size_t kMovesInPlace = 4;

// New occurrences up to this many are inserted into the others; more are merged with them.
constexpr size_t kInsertedOneByOne = 8;

constexpr auto BeginsBefore = [](const auto& a, const auto& b) { return a.begin < b.begin; };

// Bytes the automaton reads between two looks at how many occurrences it found.
constexpr size_t kScanStretch = 32;

// Occurrences come in the order of where they end, which is close to the order of where they
// begin: each moves back past a few others at most. Where many patterns end at each place (finds
// that are suffixes of each other), they move far; then they are sorted instead. Occurrences that
// begin at one place stay in the order of where they end, as the moves leave them.
template <class Occurrences>
void SortByBegin(Occurrences& found) {
  const size_t moveLimit = 8 * found.size();
  size_t moves = 0;
  for (size_t i = 1; i < found.size(); ++i) {
    const auto o = found[i];
    size_t j = i;
    for (; j > 0 && o.begin < found[j - 1].begin; --j) found[j] = found[j - 1];
    found[j] = o;
    moves += i - j;
    if (moves > moveLimit) {
      std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
      });
      return;
    }
  }
}

}  // namespace

ScannedText::ScannedText(const FindAutomaton& automaton, const std::vector<uint32_t>& patternSizes)
    : automaton_(automaton), patternSizes_(patternSizes), count_(patternSizes.size(), 0) {}

void ScannedText::Add(std::vector<Occurrence>& found, uint32_t end, uint32_t pattern) {
  found.push_back({end - patternSizes_[pattern], end, pattern});
  if (count_[pattern]++ == 0) appeared_.push_back(pattern);
}

void ScannedText::Uncount(uint32_t pattern) { --count_[pattern]; }

// The automaton reads four quarters of the text side by side, so that the waits for their steps'
// table lookups overlap. Each quarter after the first is read from where the state at its start is
// exact (see FindAutomaton::ExactFrom); a text without such places close before its quarters is
// read in two halves instead, or in one piece.
bool ScannedText::Assign(std::string_view text, size_t workLimit) {
  for (const Occurrence& o : found_) Uncount(o.pattern);
  found_.clear();
  appeared_.clear();
  text_.assign(text);
  states_.resize(text.size());
  const size_t size = text.size();
  size_t parts = 4;
  size_t part = size / parts;
  const auto warmUp = [&](size_t count) {
    size_t bytes = 0;
    for (size_t k = 1; k < count; ++k) bytes += k * part - automaton_.ExactFrom(text, k * part);
    return bytes;
  };
  // Reading up to a part's beginning again costs more than reading the parts side by side saves
  // once it is more than a part's length.
  while (parts > 1 && (part == 0 || warmUp(parts) > part)) {
    parts /= 2;
    part = size / parts;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const FindAutomaton::Stepper step(automaton_);
  // Each part's occurrences go to a list of their own, joined in order at the end.
  for (std::vector<Occurrence>& found : partFound_) found.clear();
  const auto report = [this](FindAutomaton::State state, size_t end,
                             std::vector<Occurrence>& found) {
    if (!FindAutomaton::Reports(state)) return;
    automaton_.ForEachPattern(state, [this, end, &found](uint32_t pattern) {
      Add(found, static_cast<uint32_t>(end), pattern);
    });
  };
  const auto overLimit = [this, workLimit] {
    size_t found = found_.size();
    for (const std::vector<Occurrence>& list : partFound_) found += list.size();
    return appeared_.size() * found > workLimit;
  };
  const auto warmed = [&](size_t begin) {
    FindAutomaton::State state = FindAutomaton::kStart;
    for (size_t i = automaton_.ExactFrom(text, begin); i < begin; ++i) {
      state = step.Next(state, bytes[i]);
    }
    return state;
  };
  const size_t lastBegin = (parts - 1) * part;
  FindAutomaton::State last = warmed(lastBegin);
  std::vector<Occurrence>& lastFound = parts == 1 ? found_ : partFound_[parts - 2];
  if (parts == 4) {
    FindAutomaton::State s0 = FindAutomaton::kStart, s1 = warmed(part), s2 = warmed(2 * part);
    for (size_t stretch = 0; stretch < part; stretch += kScanStretch) {
      const size_t stretchEnd = std::min(part, stretch + kScanStretch);
      for (size_t i = stretch; i < stretchEnd; ++i) {
        s0 = step.Next(s0, bytes[i]);
        s1 = step.Next(s1, bytes[part + i]);
        s2 = step.Next(s2, bytes[2 * part + i]);
        last = step.Next(last, bytes[lastBegin + i]);
        states_[i] = s0;
        states_[part + i] = s1;
        states_[2 * part + i] = s2;
        states_[lastBegin + i] = last;
        report(s0, i + 1, found_);
        report(s1, part + i + 1, partFound_[0]);
        report(s2, 2 * part + i + 1, partFound_[1]);
        report(last, lastBegin + i + 1, lastFound);
      }
      if (overLimit()) return GiveUp();
    }
  } else if (parts == 2) {
    FindAutomaton::State s0 = FindAutomaton::kStart;
    for (size_t stretch = 0; stretch < part; stretch += kScanStretch) {
      const size_t stretchEnd = std::min(part, stretch + kScanStretch);
      for (size_t i = stretch; i < stretchEnd; ++i) {
        s0 = step.Next(s0, bytes[i]);
        last = step.Next(last, bytes[lastBegin + i]);
        states_[i] = s0;
        states_[lastBegin + i] = last;
        report(s0, i + 1, found_);
        report(last, lastBegin + i + 1, lastFound);
      }
      if (overLimit()) return GiveUp();
    }
  }
  // The rest of the last part (all of the text when it is read in one piece).
  for (size_t j = parts == 1 ? 0 : lastBegin + part; j < size; ++j) {
    last = step.Next(last, bytes[j]);
    states_[j] = last;
    report(last, j + 1, lastFound);
    if ((j & (kScanStretch - 1)) == 0 && overLimit()) return GiveUp();
  }
  if (overLimit()) return GiveUp();
  for (size_t k = 0; k + 1 < parts; ++k) {
    found_.insert(found_.end(), partFound_[k].begin(), partFound_[k].end());
  }
  SortByBegin(found_);
  return true;
}

bool ScannedText::GiveUp() {
  for (std::vector<Occurrence>& found : partFound_) {
    for (const Occurrence& o : found) Uncount(o.pattern);
    found.clear();
  }
  Clear();
  appeared_.clear();
  return false;
}

void ScannedText::Leftmost(uint32_t pattern, std::vector<uint32_t>& begins) {
  begins.clear();
  uint32_t free = 0;  // where the last occurrence taken ends
  uint32_t left = count_[pattern];
  for (auto o = found_.begin(); left > 0 && o != found_.end(); ++o) {
    if (o->pattern != pattern) continue;
    --left;
    if (o->begin >= free) {
      if (begins.empty()) leftmostAt_ = static_cast<size_t>(o - found_.begin());
      begins.push_back(o->begin);
      free = o->end;
    }
  }
}

void ScannedText::Replace(const std::vector<uint32_t>& at, size_t size, std::string_view bytes,
                          std::span<const FindAutomaton::State> fromStart) {
  const uint64_t newSize = text_.size() + at.size() * (uint64_t{bytes.size()} - size);
  if (newSize > UINT32_MAX) throw Error("A text grows past 4 GB by its replacements.");
  if (bytes.size() == size || at.size() <= kMovesInPlace) {
    ReplaceInPlace(at, size, bytes, fromStart);
  } else {
    Rebuild(at, size, bytes, fromStart);
  }
}

// Each replacement moves the bytes after it (unless it keeps their place) and the automaton reads
// from its first byte on until it is settled, without going past the next replacement.
void ScannedText::ReplaceInPlace(const std::vector<uint32_t>& at, size_t size,
                                 std::string_view bytes,
                                 std::span<const FindAutomaton::State> fromStart) {
  size_t addFrom = kUnknown;  // no occurrence before this begins after one the replacement adds
  if (at.size() == 1) {
    addFrom = KeepAroundOne(at[0], size, bytes.size());
  } else {
    addFrom = KeepUntouched(at, size, bytes.size(), found_);
  }
  added_.clear();
  const int64_t growth = static_cast<int64_t>(bytes.size()) - static_cast<int64_t>(size);
  int64_t shift = 0;
  for (size_t k = 0; k < at.size(); ++k) {
    const size_t position = static_cast<size_t>(at[k] + shift);
    text_.replace(position, size, bytes);
    const auto place = states_.begin() + static_cast<ptrdiff_t>(position);
    if (growth > 0) {
      states_.insert(place, static_cast<size_t>(growth), FindAutomaton::kStart);
    } else if (growth < 0) {
      states_.erase(place, place - growth);
    }
    shift += growth;
    const size_t changedEnd = position + bytes.size();
    const size_t stop = k + 1 < at.size() ? static_cast<size_t>(at[k + 1] + shift) : text_.size();
    size_t i = position;
    if (!fromStart.empty() && (position == 0 || states_[position - 1] == FindAutomaton::kStart)) {
      std::copy(fromStart.begin(), fromStart.end(),
                states_.begin() + static_cast<ptrdiff_t>(position));
      AddNewFromStart(fromStart, changedEnd, changedEnd);
      i = changedEnd;
    }
    bool settled = false;
    for (; i < stop && !settled; ++i) {
      const FindAutomaton::State old = states_[i];
      const FindAutomaton::State state = Read(i, changedEnd);
      settled = i >= changedEnd && Settled(state, old, i + 1, changedEnd);
    }
  }
  TakeAdded(addFrom);
}

// Writes the text anew, for many replacements that change its length.
void ScannedText::Rebuild(const std::vector<uint32_t>& at, size_t size, std::string_view bytes,
                          std::span<const FindAutomaton::State> fromStart) {
  newText_.clear();
  newStates_.clear();
  newFound_.clear();
  added_.clear();
  const size_t addFrom = KeepUntouched(at, size, bytes.size(), newFound_);
  size_t from = 0;
  bool settled = true;  // the bytes from here on have the states and occurrences they had
  size_t changedEnd = 0;
  for (uint32_t position : at) {
    CopyUnchanged(from, position, settled, changedEnd);
    changedEnd = newText_.size() + bytes.size();
    if (!fromStart.empty() && (newStates_.empty() || newStates_.back() == FindAutomaton::kStart)) {
      newText_.append(bytes);
      newStates_.insert(newStates_.end(), fromStart.begin(), fromStart.end());
      AddNewFromStart(fromStart, changedEnd, changedEnd);
    } else {
      for (char c : bytes) ReadNew(static_cast<unsigned char>(c), changedEnd);
    }
    from = position + size;
    settled = false;
  }
  CopyUnchanged(from, text_.size(), settled, changedEnd);
  text_.swap(newText_);
  states_.swap(newStates_);
  found_.swap(newFound_);
  TakeAdded(addFrom);
}

// The occurrences the last replacement made join the others, in order.
// A few are put in place one by one, looked for from `from` on where that is known (no occurrence
// before it begins after an added one); many are merged in one pass.
void ScannedText::TakeAdded(size_t from) {
  SortByBegin(added_);
  if (added_.size() <= kInsertedOneByOne) {
    for (const Occurrence& o : added_) {
      if (from == kUnknown) {
        found_.insert(std::upper_bound(found_.begin(), found_.end(), o, BeginsBefore), o);
        continue;
      }
      while (from < found_.size() && found_[from].begin <= o.begin) ++from;
      found_.insert(found_.begin() + static_cast<ptrdiff_t>(from++), o);
    }
  } else {
    newFound_.clear();
    std::merge(found_.begin(), found_.end(), added_.begin(), added_.end(),
               std::back_inserter(newFound_), BeginsBefore);
    found_.swap(newFound_);
  }
  added_.clear();
}

// The occurrences that no replaced span touches stay, in order, moved by the change in length
// before them, in `kept` (which may be found_ itself). An insertion (size 0) touches an occurrence
// that it falls inside, not one that begins there. Returns how many at the front stay where they
// are, being too far before the first span to touch it.
size_t ScannedText::KeepUntouched(const std::vector<uint32_t>& at, size_t size,
                                  size_t replacementSize, std::vector<Occurrence>& kept) {
  // Positions are moved in unsigned arithmetic, which wraps a shorter replacement's growth.
  const auto growth = static_cast<uint32_t>(replacementSize - size);
  const bool inPlace = &kept == &found_;
  // The occurrences that begin too far before the first span to touch it stay where they are.
  const auto reach = static_cast<uint32_t>(at[0] - std::min<size_t>(at[0], automaton_.Longest()));
  const size_t from = FirstBeginningFrom(reach, at[0]);
  if (!inPlace) kept.assign(found_.begin(), found_.begin() + static_cast<ptrdiff_t>(from));
  size_t count = from;
  size_t before = 0;  // the spans that end before the occurrence begins; the next may touch it
  size_t i = from;
  for (; i < found_.size(); ++i) {
    const Occurrence o = found_[i];
    while (before < at.size() && at[before] + size <= o.begin) ++before;
    if (before == at.size() && growth == 0) break;  // the rest stay as they are
    if (before < at.size() && at[before] < o.end) {
      Uncount(o.pattern);
      continue;
    }
    const auto shift = static_cast<uint32_t>(before) * growth;
    const Occurrence moved = {o.begin + shift, o.end + shift, o.pattern};
    if (inPlace) {  // never ahead of the occurrence read
      found_[count++] = moved;
    } else {
      kept.push_back(moved);
    }
  }
  const auto rest = found_.begin() + static_cast<ptrdiff_t>(i);
  if (!inPlace) {
    kept.insert(kept.end(), rest, found_.end());
  } else if (count < i) {
    found_.erase(std::copy(rest, found_.end(), found_.begin() + static_cast<ptrdiff_t>(count)),
                 found_.end());
  }
  return from;
}

// The same for one span: only the occurrences that begin close before it can touch it, and those
// after it move. Returns where those that begin close before it begin in found_.
size_t ScannedText::KeepAroundOne(uint32_t first, size_t size, size_t replacementSize) {
  const auto last = static_cast<uint32_t>(first + size);
  const auto growth = static_cast<uint32_t>(replacementSize - size);
  const auto reach = static_cast<uint32_t>(first - std::min<size_t>(first, automaton_.Longest()));
  size_t i = FirstBeginningFrom(reach, first);
  const size_t from = i;
  size_t count = i;
  for (; i < found_.size() && found_[i].begin < last; ++i) {
    if (found_[i].end > first) {
      Uncount(found_[i].pattern);
    } else {
      found_[count++] = found_[i];
    }
  }
  if (growth == 0) {
    if (count < i)
      found_.erase(found_.begin() + static_cast<ptrdiff_t>(count),
                   found_.begin() + static_cast<ptrdiff_t>(i));
    return from;
  }
  for (; i < found_.size(); ++i) {
    const Occurrence o = found_[i];
    found_[count++] = {o.begin + growth, o.end + growth, o.pattern};
  }
  found_.resize(count);
  return from;
}

// The first occurrence that begins at or after `reach`, which is at most `position`. An occurrence
// that the last Leftmost chose and that begins at `position` is a few places after it, where the
// occurrences that begin between are; found from there, without a search that halves.
size_t ScannedText::FirstBeginningFrom(uint32_t reach, uint32_t position) const {
  size_t i = leftmostAt_;
  if (i >= found_.size() || found_[i].begin != position) {
    return static_cast<size_t>(
        std::lower_bound(found_.begin(), found_.end(), Occurrence{reach, 0, 0}, BeginsBefore) -
        found_.begin());
  }
  while (i > 0 && found_[i - 1].begin >= reach) --i;
  return i;
}

// Copies text_[from, to), which the replacement left as it was. After changed bytes the automaton
// reads on until it is settled.
void ScannedText::CopyUnchanged(size_t from, size_t to, bool& settled, size_t changedEnd) {
  size_t i = from;
  for (; !settled && i < to; ++i) {
    ReadNew(static_cast<unsigned char>(text_[i]), changedEnd);
    settled = Settled(newStates_.back(), states_[i], newText_.size(), changedEnd);
  }
  newText_.append(text_, i, to - i);
  newStates_.insert(newStates_.end(), states_.begin() + static_cast<ptrdiff_t>(i),
                    states_.begin() + static_cast<ptrdiff_t>(to));
}

// From a byte after changed ones whose state is the one it had before, and reaches back no
// further than `changedEnd`, states and occurrences are as they were: no occurrence the automaton
// may still report can begin in the changed bytes.
bool ScannedText::Settled(FindAutomaton::State state, FindAutomaton::State before, size_t end,
                          size_t changedEnd) const {
  return state == before && end - automaton_.Depth(state) >= changedEnd;
}

// An occurrence completed at `end` after a change is new when it begins before `changedEnd`; one
// that begins later was there before.
void ScannedText::AddNew(FindAutomaton::State state, uint32_t end, size_t changedEnd) {
  automaton_.ForEachPattern(state, [this, end, changedEnd](uint32_t pattern) {
    if (end - patternSizes_[pattern] < changedEnd) Add(added_, end, pattern);
  });
}

// The occurrences in replacement bytes that end at `end` and were read from the start state: those
// the states report.
void ScannedText::AddNewFromStart(std::span<const FindAutomaton::State> fromStart, size_t end,
                                  size_t changedEnd) {
  const size_t begin = end - fromStart.size();
  for (size_t j = 0; j < fromStart.size(); ++j) {
    if (FindAutomaton::Reports(fromStart[j])) {
      AddNew(fromStart[j], static_cast<uint32_t>(begin + j + 1), changedEnd);
    }
  }
}

// Reads text_[i] in place after a change. Returns the state after it.
FindAutomaton::State ScannedText::Read(size_t i, size_t changedEnd) {
  const FindAutomaton::State state = automaton_.Next(
      i == 0 ? FindAutomaton::kStart : states_[i - 1], static_cast<unsigned char>(text_[i]));
  states_[i] = state;
  AddNew(state, static_cast<uint32_t>(i + 1), changedEnd);
  return state;
}

// Reads a byte of the text being rebuilt.
void ScannedText::ReadNew(unsigned char byte, size_t changedEnd) {
  const FindAutomaton::State state =
      automaton_.Next(newStates_.empty() ? FindAutomaton::kStart : newStates_.back(), byte);
  newText_.push_back(static_cast<char>(byte));
  newStates_.push_back(state);
  AddNew(state, static_cast<uint32_t>(newText_.size()), changedEnd);
}

void ScannedText::DropBack(size_t count) {
  const size_t size = text_.size() - count;
  text_.resize(size);
  states_.resize(size);
  std::erase_if(found_, [this, size](const Occurrence& o) {
    const bool cut = o.end > size;
    if (cut) Uncount(o.pattern);
    return cut;
  });
}

}  // namespace textmason
