#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace textmason {

// The instructions the search may use; by default the best the processor has. Tests narrow them
// to check every search path on any machine.
enum class SearchInstructions { Best, Sse2, Scalar };
void LimitSearchInstructions(SearchInstructions limit);

// A compiled search for one pattern, byte for byte, optionally ignoring case by the code page's
// upper-case map. Candidates are found 32 (or 16) positions at a time by two of the pattern's
// bytes, its least common ones (each with its other-case twin), then checked in full.
class PatternFinder {
 public:
  static constexpr size_t npos = std::string_view::npos;

  PatternFinder(std::string_view pattern, bool ignoreCase);

  size_t Size() const { return pattern_.size(); }

  // The start of the first occurrence that lies wholly inside `text` and starts at or after
  // `from`, or npos. An empty pattern is never found.
  size_t Find(std::string_view text, size_t from) const;

 private:
  void ChooseProbes();
  bool MatchesAt(const char* candidate) const;
  size_t FindScalar(const char* text, size_t from, size_t end) const;
  // The vectorised search: returns a hit, or npos with `scannedTo` set to where it stopped.
  size_t FindVector(const char* text, size_t from, size_t end, size_t& scannedTo) const;
  size_t FindSse2(const char* text, size_t from, size_t end, size_t& scannedTo) const;
  template <bool kTwoMembers>
  size_t FindAvx2(const char* text, size_t from, size_t end, size_t& scannedTo) const;
  // The first of the candidate starts (bit k of `candidates` is start + k) that holds the pattern.
  size_t FirstMatch(const char* text, size_t start, unsigned candidates) const;

  std::string pattern_;  // upper-cased when ignoring case
  bool ignoreCase_;
  // The probed positions of the pattern and the up to two bytes that match each; a class of
  // more bytes (not in Windows-1251) falls back to the scalar search.
  size_t head_ = 0, tail_ = 0;
  std::array<unsigned char, 2> first_{}, last_{};
  bool vectorizable_ = true;
  std::array<bool, 256> firstSet_{}, lastSet_{};
};

}  // namespace textmason
