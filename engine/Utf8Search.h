#pragma once
// Searching UTF-8 text by units (see Utf8Text.h) without folding it. A find is compiled into the
// bytes each of its units may take in a text: a character may be met as any character of the same
// fold, in whatever UTF-8 form that has. Nearly always those forms are as long as the fold's own:
// then the bytes at each offset from an occurrence's start are known sets; two offsets whose sets
// are small and rare are probed 32 places at a time, and only the places that pass are folded unit
// by unit and compared with the find's fold. A few rare characters share a fold with characters of
// another length (the Kelvin sign with k, the long s with s, the narrow Cyrillic o with o): a text
// that holds one of them, told by the first two bytes of its form, is searched place by place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Utf8Text.h"

namespace textmason {

class Utf8Matcher {
 public:
  static constexpr size_t npos = SIZE_MAX;

  // `find` is not empty.
  Utf8Matcher(std::string_view find, const Utf8Folder& folder);

  // The most bytes of text an occurrence can take: a unit of the find may match a longer one.
  size_t LongestMatch() const { return longestMatch_; }

  // The first occurrence in `text` that begins at or after `from` (a unit start) and before
  // `limit`; its end goes to `end`. The units of `text` are read as they stand: where more bytes
  // may follow it, an occurrence must begin early enough to end before a character cut short.
  // With `oddForms`, the text may hold forms of another length (see OddPairs).
  size_t Find(std::string_view text, size_t from, size_t limit, size_t& end,
              bool oddForms = true) const;
  // The first two bytes of each form of another length than its fold's that a unit of the find
  // may take, as lead * 256 + second byte; a text that holds none of them is searched fast.
  const std::vector<uint16_t>& OddPairs() const { return oddPairs_; }
  // Whether text[pos, text.size()) (pos a unit start) folds to the beginning of the find's fold,
  // shorter than it: an occurrence that the text's end cuts short may begin there.
  bool BeginsAt(std::string_view text, size_t pos) const;

 private:
  enum class Compared { Different, Whole, CutShort };
  Compared CompareAt(std::string_view text, size_t pos, size_t& end) const;
  void ChooseProbes(const std::vector<std::array<bool, 256>>& fixed);
  size_t FindScalar(const char* text, size_t from, size_t last, size_t size, size_t& end) const;
  size_t FindAnyForm(std::string_view text, size_t from, size_t limit, size_t& end) const;
  size_t FindAvx2(const char* text, size_t from, size_t last, size_t size, size_t& end) const;

  const Utf8Folder& folder_;
  std::string folded_;            // the find's fold
  std::vector<bool> unitStart_;   // whether a unit of the fold begins at each offset (and its end)
  size_t longestMatch_ = 0;
  bool beginsInside_ = false;     // its first byte continues a sequence: check that a unit begins
  // The probes: offsets from an occurrence's start and the bytes each may hold there.
  size_t head_ = 0, tail_ = 0;
  std::array<bool, 256> headSet_{}, tailSet_{};
  std::array<unsigned char, 2> headBytes_{}, tailBytes_{};
  bool vectorizable_ = false;     // each probe's set has at most two bytes
  std::vector<uint16_t> oddPairs_;
  std::array<bool, 256> firstSet_{};  // the first bytes of every form of the first unit
};

}  // namespace textmason
