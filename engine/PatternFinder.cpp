#include "engine/PatternFinder.h"

#include <cstring>

#include "platform/CodePage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textmason {
namespace {

// The bytes that compare equal to `byte`: itself, and with ignoreCase every byte of the same
// upper-case form.
std::array<bool, 256> ByteClass(unsigned char byte, bool ignoreCase) {
  std::array<bool, 256> set{};
  for (int b = 0; b < 256; ++b) {
    set[b] = ignoreCase ? UpperCase(static_cast<uint8_t>(b)) == UpperCase(byte) : b == byte;
  }
  return set;
}

// The first two members of a class (the only one twice); false when it has more than two.
bool TwoMembers(const std::array<bool, 256>& set, std::array<unsigned char, 2>& members) {
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    if (!set[b]) continue;
    if (count == 2) return false;
    members[count++] = static_cast<unsigned char>(b);
  }
  if (count == 1) members[1] = members[0];
  return true;
}

}  // namespace

PatternFinder::PatternFinder(std::string_view pattern, bool ignoreCase)
    : pattern_(pattern), ignoreCase_(ignoreCase) {
  if (pattern_.empty()) return;
  if (ignoreCase_) {
    for (char& c : pattern_) c = static_cast<char>(UpperCase(static_cast<uint8_t>(c)));
  }
  firstSet_ = ByteClass(static_cast<unsigned char>(pattern_.front()), ignoreCase_);
  lastSet_ = ByteClass(static_cast<unsigned char>(pattern_.back()), ignoreCase_);
  vectorizable_ = TwoMembers(firstSet_, first_) && TwoMembers(lastSet_, last_);
}

bool PatternFinder::MatchesAt(const char* candidate) const {
  const size_t m = pattern_.size();
  if (!ignoreCase_) return std::memcmp(candidate + 1, pattern_.data() + 1, m > 2 ? m - 2 : 0) == 0;
  const auto& upper = UpperCaseTable();
  for (size_t k = 1; k + 1 < m; ++k) {
    if (upper[static_cast<unsigned char>(candidate[k])] != static_cast<unsigned char>(pattern_[k]))
      return false;
  }
  return true;
}

size_t PatternFinder::FindScalar(const char* text, size_t from, size_t end) const {
  const size_t last = pattern_.size() - 1;
  for (size_t i = from; i < end; ++i) {
    if (firstSet_[static_cast<unsigned char>(text[i])] &&
        lastSet_[static_cast<unsigned char>(text[i + last])] && MatchesAt(text + i))
      return i;
  }
  return npos;
}

#if defined(__SSE2__)
size_t PatternFinder::FindVector(const char* text, size_t from, size_t end,
                                 size_t& scannedTo) const {
  const size_t last = pattern_.size() - 1;
  const __m128i first0 = _mm_set1_epi8(static_cast<char>(first_[0]));
  const __m128i first1 = _mm_set1_epi8(static_cast<char>(first_[1]));
  const __m128i last0 = _mm_set1_epi8(static_cast<char>(last_[0]));
  const __m128i last1 = _mm_set1_epi8(static_cast<char>(last_[1]));
  size_t i = from;
  for (; i + 16 <= end; i += 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + last));
    const __m128i headHits = _mm_or_si128(_mm_cmpeq_epi8(head, first0), _mm_cmpeq_epi8(head, first1));
    const __m128i tailHits = _mm_or_si128(_mm_cmpeq_epi8(tail, last0), _mm_cmpeq_epi8(tail, last1));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(headHits, tailHits)));
    while (mask != 0) {
      const size_t candidate = i + static_cast<size_t>(__builtin_ctz(mask));
      if (MatchesAt(text + candidate)) return candidate;
      mask &= mask - 1;
    }
  }
  scannedTo = i;
  return npos;
}
#else
size_t PatternFinder::FindVector(const char*, size_t from, size_t, size_t& scannedTo) const {
  scannedTo = from;
  return npos;
}
#endif

size_t PatternFinder::Find(std::string_view text, size_t from) const {
  const size_t m = pattern_.size();
  if (m == 0 || text.size() < m || from > text.size() - m) return npos;
  const size_t end = text.size() - m + 1;  // one past the last possible start
  if (m == 1 && !ignoreCase_) {
    const void* hit = std::memchr(text.data() + from, pattern_[0], end - from);
    return hit == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
  }
  size_t scannedTo = from;
  if (vectorizable_) {
    const size_t hit = FindVector(text.data(), from, end, scannedTo);
    if (hit != npos) return hit;
  }
  return FindScalar(text.data(), scannedTo, end);
}

}  // namespace textmason
