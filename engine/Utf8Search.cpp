#include "engine/Utf8Search.h"

#include <algorithm>

namespace textmason {

Utf8Find::Utf8Find(std::string_view find, const Utf8Folder& folder)
    : folded_(folder.Folded(find)), finder_(folded_, false) {
  std::string scratch;
  const Utf8Folder::Shape shape = folder.Fold(find, scratch);
  longestMatch_ = folder.Rule() == CaseRule::Exact ? find.size() : 4 * shape.units;
  beginsInside_ = !folded_.empty() && IsContinuationByte(static_cast<uint8_t>(folded_[0]));
}

Utf8Replacement::Utf8Replacement(std::string_view replacement, const Utf8Folder& folder)
    : text(replacement) {
  const Utf8Folder::Shape shape = folder.Fold(replacement, folded);
  simple = shape.valid && shape.aligned;
}

void FoldedText::Assign(std::string_view text) {
  text_.assign(text);
  fresh_ = false;
}

// Bytes put in front keep the fold fresh when they and the text are simple: their units end where
// they end, since the text's first byte begins a character.
void FoldedText::Prepend(std::string_view bytes) {
  if (bytes.empty()) return;
  text_.insert(0, bytes);
  if (!fresh_ || !simple_) {
    fresh_ = false;
    return;
  }
  newFolded_.clear();
  const Utf8Folder::Shape shape = folder_.Fold(bytes, newFolded_);
  if (!shape.valid || !shape.aligned) {
    fresh_ = false;
    return;
  }
  folded_.insert(0, newFolded_);
}

void FoldedText::DropBack(size_t from) {
  text_.resize(from);
  if (fresh_ && simple_) {
    folded_.resize(from);
  } else {
    fresh_ = false;
  }
}

void FoldedText::Refresh() {
  if (fresh_) return;
  folded_.clear();
  const Utf8Folder::Shape shape = folder_.Fold(text_, folded_);
  simple_ = shape.valid && shape.aligned;
  if (!simple_) {
    folded_.clear();
    folder_.FoldMapped(text_, folded_, unitOf_);
  } else {
    unitOf_.clear();
  }
  fresh_ = true;
}

size_t FoldedText::FoldedOffset(size_t text) const {
  if (simple_) return text;
  // unitOf_ rises but for the kInside entries, which stand inside a unit's fold: step back past
  // them to the unit's start.
  size_t low = 0, high = unitOf_.size() - 1;
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    size_t start = mid;
    while (unitOf_[start] == Utf8Folder::kInside) --start;
    if (unitOf_[start] < text) {
      low = mid + 1;
    } else {
      high = start;
    }
  }
  return low;
}

// The first occurrence in the fold at or after `from` that begins before `limit` and lies on units.
size_t FoldedText::NextHit(const Utf8Find& find, size_t from, size_t limit, size_t& end) const {
  const size_t m = find.Folded().size();
  for (size_t hit = find.Finder().Find(folded_, from); hit != PatternFinder::npos && hit < limit;
       hit = find.Finder().Find(folded_, hit + 1)) {
    if (find.BeginsInside() && !IsUnitAt(hit)) continue;
    if (!IsUnitAt(hit + m)) continue;
    end = hit + m;
    return hit;
  }
  return npos;
}

size_t FoldedText::FirstMatch(const Utf8Find& find, size_t from, size_t limit) {
  Refresh();
  size_t end = 0;
  const size_t hit = NextHit(find, FoldedOffset(from), FoldedOffset(limit), end);
  return hit == npos ? npos : TextOffset(hit);
}

size_t FoldedText::PartialFrom(const Utf8Find& find, size_t from, size_t end) {
  Refresh();
  const std::string& folded = find.Folded();
  const size_t foldedEnd = FoldedOffset(end);
  size_t at = FoldedOffset(from);
  if (foldedEnd - at >= folded.size()) at = foldedEnd - (folded.size() - 1);
  for (; at < foldedEnd; ++at) {
    const size_t size = foldedEnd - at;
    if (folded_[at] == folded[0] && IsUnitAt(at) &&
        folded_.compare(at, size, folded, 0, size) == 0) {
      return TextOffset(at);
    }
  }
  return end;
}

bool FoldedText::Replace(const Utf8Find& find, const Utf8Replacement& replacement,
                         size_t& limit) {
  Refresh();
  const size_t foldedLimit = FoldedOffset(limit);
  size_t end = 0;
  size_t hit = NextHit(find, 0, foldedLimit, end);
  if (hit == npos) return false;
  // A simple text stays simple with a simple replacement, and its fold is edited alongside.
  const bool keepFold = simple_ && replacement.simple;
  newText_.clear();
  newFolded_.clear();
  size_t from = 0;  // in the text; the fold has the same offsets when it is kept
  for (; hit != npos; hit = NextHit(find, end, foldedLimit, end)) {
    const size_t begin = TextOffset(hit);
    const size_t textEnd = TextOffset(hit + find.Folded().size());
    newText_.append(text_, from, begin - from);
    newText_.append(replacement.text);
    if (keepFold) {
      newFolded_.append(folded_, from, begin - from);
      newFolded_.append(replacement.folded);
    }
    from = textEnd;
    end = hit + find.Folded().size();
  }
  const size_t lastEnd = newText_.size();
  limit = lastEnd + (std::max(limit, from) - from);
  newText_.append(text_, from);
  text_.swap(newText_);
  if (keepFold) {
    newFolded_.append(folded_, from);
    folded_.swap(newFolded_);
  } else {
    fresh_ = false;
  }
  return true;
}

}  // namespace textmason
