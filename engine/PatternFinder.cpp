#include "engine/PatternFinder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/CodePage.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TEXTMASON_X86_VECTORS 1
#endif

namespace textmason {
namespace {

SearchInstructions gSearchLimit = SearchInstructions::Best;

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

// How common a byte is in ordinary text, roughly (higher is more common). The search looks for
// the pattern's two least common bytes, so that few places pass the first, vectorised test.
std::array<uint8_t, 256> BuildCommonness() {
  std::array<uint8_t, 256> score{};
  for (int b = 0; b < 256; ++b) score[b] = b < 0x20 ? 1 : b < 0x80 ? 8 : 4;
  const auto rank = [&score](std::string_view byFrequency, int top, int step) {
    for (char c : byFrequency) {
      score[static_cast<uint8_t>(c)] = static_cast<uint8_t>(top);
      top = std::max(top - step, 10);
    }
  };
  rank("etaoinsrhldcumfpgwybvkxjqz", 90, 3);
  rank("ETAOINSRHLDCUMFPGWYBVKXJQZ", 30, 1);
  // Russian letters in Windows-1251, from о, е, а down to ъ and ё.
  rank(
      "\xEE\xE5\xE0\xE8\xED\xF2\xF1\xF0\xE2\xEB\xEA\xEC\xE4\xEF\xF3\xFF\xFB\xFC\xE3"
      "\xE7\xE1\xF7\xE9\xF5\xE6\xF8\xFE\xF6\xF9\xFD\xF4\xFA\xB8",
      90, 3);
  rank(
      "\xCE\xC5\xC0\xC8\xCD\xD2\xD1\xD0\xC2\xCB\xCA\xCC\xC4\xCF\xD3\xDF\xDB\xDC\xC3"
      "\xC7\xC1\xD7\xC9\xD5\xC6\xD8\xDE\xD6\xD9\xDD\xD4\xDA\xA8",
      30, 1);
  rank(" ", 120, 0);
  rank(".,\r\n", 40, 0);
  rank("0123456789-'\"()", 20, 0);
  return score;
}

// The score of a byte's whole class: the sum over its members.
int ClassCommonness(const std::array<bool, 256>& set) {
  static const std::array<uint8_t, 256> commonness = BuildCommonness();
  int sum = 0;
  for (int b = 0; b < 256; ++b) sum += set[b] ? commonness[b] : 0;
  return sum;
}

#ifdef TEXTMASON_X86_VECTORS

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && gSearchLimit == SearchInstructions::Best;
}

// Bit i of the result is set when position i of the 32 at `at` may hold the pattern's first probe
// byte: its byte is in the first class and the byte `last` places on is in the second class.
template <bool kTwoMembers>
__attribute__((target("avx2"))) inline unsigned CandidatesAvx2(const char* at, size_t last,
                                                               __m256i f0, __m256i f1, __m256i l0,
                                                               __m256i l1) {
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

void LimitSearchInstructions(SearchInstructions limit) { gSearchLimit = limit; }

PatternFinder::PatternFinder(std::string_view pattern, bool ignoreCase)
    : pattern_(pattern), ignoreCase_(ignoreCase) {
  if (pattern_.empty()) return;
  if (ignoreCase_) {
    for (char& c : pattern_) c = static_cast<char>(UpperCase(static_cast<uint8_t>(c)));
  }
  ChooseProbes();
  firstSet_ = ByteClass(static_cast<unsigned char>(pattern_[head_]), ignoreCase_);
  lastSet_ = ByteClass(static_cast<unsigned char>(pattern_[tail_]), ignoreCase_);
  vectorizable_ = TwoMembers(firstSet_, first_) && TwoMembers(lastSet_, last_);
}

// The two positions of the pattern whose bytes are least common, the farthest apart of equals
// (the first such pair in the pattern's order), in one pass over the pattern. A pattern whose first
// byte alone is the least common is probed there twice.
void PatternFinder::ChooseProbes() {
  std::array<int, 256> byteScore;
  byteScore.fill(-1);
  std::vector<int> score(pattern_.size());
  for (size_t i = 0; i < pattern_.size(); ++i) {
    int& known = byteScore[static_cast<unsigned char>(pattern_[i])];
    if (known < 0) {
      known = ClassCommonness(ByteClass(static_cast<unsigned char>(pattern_[i]), ignoreCase_));
    }
    score[i] = known;
  }
  head_ = tail_ = 0;
  if (pattern_.size() < 2) return;
  // The least score and where it first and last stands; the same for the next score up.
  const int least = *std::min_element(score.begin(), score.end());
  const size_t firstLeast = static_cast<size_t>(std::find(score.begin(), score.end(), least) -
                                                score.begin());
  const size_t lastLeast = static_cast<size_t>(
      score.rend() - std::find(score.rbegin(), score.rend(), least) - 1);
  if (firstLeast != lastLeast) {  // two bytes of the least score: the farthest apart of them
    head_ = firstLeast;
    tail_ = lastLeast;
    return;
  }
  if (firstLeast == 0) return;  // no pair scores lower than the first byte twice
  int next = INT_MAX;
  for (int value : score) {
    if (value > least) next = std::min(next, value);
  }
  const size_t firstNext =
      static_cast<size_t>(std::find(score.begin(), score.end(), next) - score.begin());
  const size_t lastNext =
      static_cast<size_t>(score.rend() - std::find(score.rbegin(), score.rend(), next) - 1);
  const auto distance = [firstLeast](size_t at) {
    return at > firstLeast ? at - firstLeast : firstLeast - at;
  };
  const size_t other = distance(lastNext) > distance(firstNext) ? lastNext : firstNext;
  head_ = std::min(other, firstLeast);
  tail_ = std::max(other, firstLeast);
}

bool PatternFinder::MatchesAt(const char* candidate) const {
  const size_t m = pattern_.size();
  if (!ignoreCase_) return std::memcmp(candidate, pattern_.data(), m) == 0;
  const auto& upper = UpperCaseTable();
  for (size_t k = 0; k < m; ++k) {
    if (upper[static_cast<unsigned char>(candidate[k])] != static_cast<unsigned char>(pattern_[k]))
      return false;
  }
  return true;
}

size_t PatternFinder::FindScalar(const char* text, size_t from, size_t end) const {
  for (size_t i = from; i < end; ++i) {
    if (firstSet_[static_cast<unsigned char>(text[i + head_])] &&
        lastSet_[static_cast<unsigned char>(text[i + tail_])] && MatchesAt(text + i))
      return i;
  }
  return npos;
}

size_t PatternFinder::FirstMatch(const char* text, size_t start, unsigned candidates) const {
  for (; candidates != 0; candidates &= candidates - 1) {
    const size_t candidate = start + static_cast<size_t>(__builtin_ctz(candidates));
    if (MatchesAt(text + candidate)) return candidate;
  }
  return npos;
}

#ifdef TEXTMASON_X86_VECTORS

template <bool kTwoMembers>
__attribute__((target("avx2"))) size_t PatternFinder::FindAvx2(const char* text, size_t from,
                                                               size_t end,
                                                               size_t& scannedTo) const {
  const __m256i f0 = _mm256_set1_epi8(static_cast<char>(first_[0]));
  const __m256i f1 = _mm256_set1_epi8(static_cast<char>(first_[1]));
  const __m256i l0 = _mm256_set1_epi8(static_cast<char>(last_[0]));
  const __m256i l1 = _mm256_set1_epi8(static_cast<char>(last_[1]));
  size_t i = from;
  for (; i + 32 <= end; i += 32) {
    const unsigned candidates =
        CandidatesAvx2<kTwoMembers>(text + i + head_, tail_ - head_, f0, f1, l0, l1);
    const size_t hit = FirstMatch(text, i, candidates);
    if (hit != npos) return hit;
  }
  scannedTo = i;
  return npos;
}

size_t PatternFinder::FindSse2(const char* text, size_t from, size_t end, size_t& scannedTo) const {
  const __m128i f0 = _mm_set1_epi8(static_cast<char>(first_[0]));
  const __m128i f1 = _mm_set1_epi8(static_cast<char>(first_[1]));
  const __m128i l0 = _mm_set1_epi8(static_cast<char>(last_[0]));
  const __m128i l1 = _mm_set1_epi8(static_cast<char>(last_[1]));
  size_t i = from;
  for (; i + 16 <= end; i += 16) {
    const unsigned candidates = CandidatesSse2(text + i + head_, tail_ - head_, f0, f1, l0, l1);
    const size_t hit = FirstMatch(text, i, candidates);
    if (hit != npos) return hit;
  }
  scannedTo = i;
  return npos;
}

#endif

size_t PatternFinder::FindVector(const char* text, size_t from, size_t end,
                                 size_t& scannedTo) const {
  scannedTo = from;
#ifdef TEXTMASON_X86_VECTORS
  if (!HasAvx2()) return FindSse2(text, from, end, scannedTo);
  const bool oneMember = first_[0] == first_[1] && last_[0] == last_[1];
  return oneMember ? FindAvx2<false>(text, from, end, scannedTo)
                   : FindAvx2<true>(text, from, end, scannedTo);
#else
  (void)text, (void)end;
  return npos;
#endif
}

size_t PatternFinder::Find(std::string_view text, size_t from) const {
  const size_t m = pattern_.size();
  if (m == 0 || text.size() < m || from > text.size() - m) return npos;
  const size_t end = text.size() - m + 1;  // one past the last possible start
  if (m == 1 && !ignoreCase_ && gSearchLimit != SearchInstructions::Scalar) {
    const void* hit = std::memchr(text.data() + from, pattern_[0], end - from);
    return hit == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
  }
  size_t scannedTo = from;
  if (vectorizable_ && gSearchLimit != SearchInstructions::Scalar) {
    const size_t hit = FindVector(text.data(), from, end, scannedTo);
    if (hit != npos) return hit;
  }
  return FindScalar(text.data(), scannedTo, end);
}

}  // namespace textmason
