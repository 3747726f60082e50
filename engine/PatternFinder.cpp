#include "engine/PatternFinder.h"

#include <cstring>

#include "platform/CodePage.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TEXTMASON_X86_VECTORS 1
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

// The members of a class of one or two bytes (a single member twice); false for a larger class.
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

#ifdef TEXTMASON_X86_VECTORS

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Bit i of the result is set when position i of the 32 at `at` may start an occurrence: its byte
// is in the first class and the byte `last` places on is in the last class.
template <bool kTwoMembers>
__attribute__((target("avx2"))) inline unsigned CandidatesAvx2(const char* at, size_t last,
                                                                __m256i f0, __m256i f1,
                                                                __m256i l0, __m256i l1) {
  const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + last));
  __m256i headHits = _mm256_cmpeq_epi8(head, f0);
  __m256i tailHits = _mm256_cmpeq_epi8(tail, l0);
  if constexpr (kTwoMembers) {
    headHits = _mm256_or_si256(headHits, _mm256_cmpeq_epi8(head, f1));
    tailHits = _mm256_or_si256(tailHits, _mm256_cmpeq_epi8(tail, l1));
  }
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(headHits, tailHits)));
}

// The same sixteen positions at a time with SSE2, which every x86-64 processor has.
inline unsigned CandidatesSse2(const char* at, size_t last, __m128i f0, __m128i f1, __m128i l0,
                               __m128i l1) {
  const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + last));
  const __m128i headHits = _mm_or_si128(_mm_cmpeq_epi8(head, f0), _mm_cmpeq_epi8(head, f1));
  const __m128i tailHits = _mm_or_si128(_mm_cmpeq_epi8(tail, l0), _mm_cmpeq_epi8(tail, l1));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(headHits, tailHits)));
}

#endif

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

#ifdef TEXTMASON_X86_VECTORS
#define TEXTMASON_AVX2 __attribute__((target("avx2")))
#else
#define TEXTMASON_AVX2
#endif

template <bool kTwoMembers>
TEXTMASON_AVX2 size_t PatternFinder::FindAvx2(const char* text, size_t from, size_t end,
                               size_t& scannedTo) const {
#ifdef TEXTMASON_X86_VECTORS
  const size_t last = pattern_.size() - 1;
  const __m256i f0 = _mm256_set1_epi8(static_cast<char>(first_[0]));
  const __m256i f1 = _mm256_set1_epi8(static_cast<char>(first_[1]));
  const __m256i l0 = _mm256_set1_epi8(static_cast<char>(last_[0]));
  const __m256i l1 = _mm256_set1_epi8(static_cast<char>(last_[1]));
  size_t i = from;
  for (; i + 32 <= end; i += 32) {
    for (unsigned mask = CandidatesAvx2<kTwoMembers>(text + i, last, f0, f1, l0, l1); mask != 0;
         mask &= mask - 1) {
      const size_t candidate = i + static_cast<size_t>(__builtin_ctz(mask));
      if (MatchesAt(text + candidate)) return candidate;
    }
  }
  scannedTo = i;
#else
  (void)text, (void)end;
  scannedTo = from;
#endif
  return npos;
}

size_t PatternFinder::FindVector(const char* text, size_t from, size_t end,
                                 size_t& scannedTo) const {
  scannedTo = from;
#ifdef TEXTMASON_X86_VECTORS
  if (HasAvx2()) {
    const bool oneMember = first_[0] == first_[1] && last_[0] == last_[1];
    return oneMember ? FindAvx2<false>(text, from, end, scannedTo)
                     : FindAvx2<true>(text, from, end, scannedTo);
  }
  const size_t last = pattern_.size() - 1;
  const __m128i f0 = _mm_set1_epi8(static_cast<char>(first_[0]));
  const __m128i f1 = _mm_set1_epi8(static_cast<char>(first_[1]));
  const __m128i l0 = _mm_set1_epi8(static_cast<char>(last_[0]));
  const __m128i l1 = _mm_set1_epi8(static_cast<char>(last_[1]));
  size_t i = from;
  for (; i + 16 <= end; i += 16) {
    for (unsigned mask = CandidatesSse2(text + i, last, f0, f1, l0, l1); mask != 0;
         mask &= mask - 1) {
      const size_t candidate = i + static_cast<size_t>(__builtin_ctz(mask));
      if (MatchesAt(text + candidate)) return candidate;
    }
  }
  scannedTo = i;
#else
  (void)text, (void)end;
#endif
  return npos;
}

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
