#pragma once
// Searching UTF-8 text by units (see Utf8Text.h): a find and a text are folded once, the folds are
// searched byte for byte, and an occurrence counts only where it begins and ends at units of the
// text. A text whose fold keeps every unit's length and holds only characters (nearly every text)
// has the same offsets as its fold; any other keeps a map from its fold's offsets to its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PatternFinder.h"
#include "engine/Utf8Text.h"

namespace textmason {

// A find text, folded and compiled once.
class Utf8Find {
 public:
  // `find` is not empty.
  Utf8Find(std::string_view find, const Utf8Folder& folder);

  const std::string& Folded() const { return folded_; }
  const PatternFinder& Finder() const { return finder_; }
  // The most bytes of text an occurrence can take: a unit of the find may match a longer one.
  size_t LongestMatch() const { return longestMatch_; }
  // Its fold begins with a byte that continues a sequence, so an occurrence must be checked to
  // begin at a unit.
  bool BeginsInside() const { return beginsInside_; }

 private:
  std::string folded_;
  PatternFinder finder_;
  size_t longestMatch_;
  bool beginsInside_;
};

// A replacement text with its fold, for a text that keeps its fold up to date through edits.
struct Utf8Replacement {
  Utf8Replacement(std::string_view text, const Utf8Folder& folder);

  std::string text, folded;
  bool simple;  // only characters, each folding to as many bytes as it has
};

// A text with its fold, edited in place: the text of a block of a UTF-8 run, or a whole text.
class FoldedText {
 public:
  static constexpr size_t npos = SIZE_MAX;

  explicit FoldedText(const Utf8Folder& folder) : folder_(folder) {}

  std::string_view Text() const { return text_; }
  std::string& MutableText() {
    fresh_ = false;
    return text_;
  }
  void Assign(std::string_view text);
  void Prepend(std::string_view bytes);
  // Drops the text from `from`, a unit's start, on.
  void DropBack(size_t from);
  void Clear() { Assign({}); }

  // The first occurrence that begins at or after text offset `from` and before `limit`, as the
  // text offsets [begin, end); begin is npos when there is none.
  size_t FirstMatch(const Utf8Find& find, size_t from, size_t limit);
  // Calls match(begin, end) for the occurrences a search from left to right replaces among those
  // that begin at or after `from` and before `limit` (text offsets).
  template <class Match>
  void ForEachMatch(const Utf8Find& find, size_t from, size_t limit, Match&& match) {
    Refresh();
    const size_t foldedLimit = FoldedOffset(limit);
    for (size_t at = FoldedOffset(from); at < foldedLimit;) {
      size_t end = 0;
      const size_t hit = NextHit(find, at, foldedLimit, end);
      if (hit == npos) return;
      match(TextOffset(hit), TextOffset(end));
      at = end;
    }
  }
  // Replaces the occurrences of `find` that begin before `limit` (a text offset) by `replacement`,
  // as a search from left to right does. Returns whether it replaced any; `limit` becomes its
  // place in the new text, or the end of the last replacement when that lies beyond.
  bool Replace(const Utf8Find& find, const Utf8Replacement& replacement, size_t& limit);
  // The first unit start at or after `from` (text offsets) from which the rest of the text up to
  // `end` (a unit start) is the beginning of the find's fold, shorter than it: where an occurrence
  // may begin that goes on past `end`. `end` when there is none.
  size_t PartialFrom(const Utf8Find& find, size_t from, size_t end);

 private:
  void Refresh();
  size_t NextHit(const Utf8Find& find, size_t from, size_t limit, size_t& end) const;
  bool IsUnitAt(size_t folded) const {
    if (simple_) {
      return folded == 0 || folded >= folded_.size() ||
             !IsContinuationByte(static_cast<uint8_t>(folded_[folded]));
    }
    return unitOf_[folded] != Utf8Folder::kInside;
  }
  size_t TextOffset(size_t folded) const { return simple_ ? folded : unitOf_[folded]; }
  size_t FoldedOffset(size_t text) const;

  const Utf8Folder& folder_;
  std::string text_;
  std::string folded_;             // the fold of text_, when fresh_
  std::vector<uint32_t> unitOf_;   // where not simple_: see Utf8Folder::FoldMapped
  bool fresh_ = true;              // folded_ (and unitOf_) belong to text_
  bool simple_ = true;             // text_ is valid and aligned: its offsets are its fold's
  std::string newText_, newFolded_;  // reused for each replacement
};

}  // namespace textmason
