/*
 * Finds a string in UTF-8 text by cheap byte tests that a unit-by-unit comparison confirms. The
 * constructor folds the find and gathers the forms of its units, then ChooseProbes picks the two
 * offsets to test. Find goes place by place, by AVX2 or by the scalar loop, and each path accepts
 * a hit only through CompareAt. Searching changes no member, but the matcher refers to its folder,
 * which must outlive it.
 */
#include "engine/Utf8Search.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TEXTMASON_X86_VECTORS 1
#endif

namespace textmason {
namespace {

// How common a byte is in UTF-8 text, roughly (higher is more common): lead bytes begin every
// character of a script, a continuation byte tells the letter.
int Commonness(uint8_t byte) {
  // Built once, at the first call. Only the order of the scores matters: letters go down from 90
  // for e to 15 for z, and the space tops them all.
  static const std::array<uint8_t, 256> score = [] {
    std::array<uint8_t, 256> s{};
    for (int b = 0; b < 256; ++b) {
      s[b] = b < 0x20 ? 1 : b < 0x80 ? 20 : b < 0xC0 ? 12 : b < 0xC2 ? 1 : b < 0xF5 ? 80 : 1;
    }
    int top = 90;
    for (char c : std::string_view("etaoinsrhldcumfpgwybvkxjqz")) {
      s[static_cast<uint8_t>(c)] = static_cast<uint8_t>(top);
      top = std::max(top - 3, 15);
    }
    for (char c = 'A'; c <= 'Z'; ++c) s[static_cast<uint8_t>(c)] = 15;
    s[' '] = 120;
    return s;
  }();
  return score[byte];
}

// Counts the whole set but stores only its first two bytes. A single byte is stored twice, because
// FindAvx2 compares with both and a 0 left there would let NULs through as candidates.
size_t Members(const std::array<bool, 256>& set, std::array<unsigned char, 2>& two) {
  size_t count = 0;
  for (int b = 0; b < 256; ++b) {
    if (!set[b]) continue;
    if (count < 2) two[count] = static_cast<unsigned char>(b);
    ++count;
  }
  if (count == 1) two[1] = two[0];
  return count;
}

// Any member lets a place through, so they add up: k with K gives 27 + 15 = 42.
int Score(const std::array<bool, 256>& set) {
  int sum = 0;
  for (int b = 0; b < 256; ++b) sum += set[b] ? Commonness(static_cast<uint8_t>(b)) : 0;
  return sum;
}

#ifdef TEXTMASON_X86_VECTORS
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

Utf8Matcher::Utf8Matcher(std::string_view find, const Utf8Folder& folder)
    : folder_(folder), folded_(folder.Folded(find)) {
  // One entry more than the fold has bytes, so that CompareAt can ask about its end. The fold 61
  // D0 B6 gives true, true, false, true.
  unitStart_.assign(folded_.size() + 1, false);
  for (size_t i = 0; i < folded_.size();) {
    unitStart_[i] = true;
    const size_t length = ValidSequenceAt(folded_, i);
    i += length == 0 ? 1 : length;
  }
  unitStart_[folded_.size()] = true;
  // Only a find that begins with a stray continuation byte folds to this. Such a find, say B6,
  // must not match inside ж (D0 B6).
  beginsInside_ = !folded_.empty() && IsContinuationByte(static_cast<uint8_t>(folded_[0]));

  // The forms each unit may take in a text. Those as long as the fold's own form fix the offset
  // of each byte of an occurrence from its start.
  std::vector<std::array<bool, 256>> fixed;
  bool first = true;
  for (size_t i = 0; i < find.size();) {
    size_t length = ValidSequenceAt(find, i);
    std::vector<std::string> forms;
    size_t ownLength = 1;
    if (length == 0) {
      length = 1;
      forms.emplace_back(1, find[i]);
    } else {
      size_t at = i;
      const char32_t character = DecodeUtf8Char(find, at);
      std::string own;
      AppendUtf8(own, folder.FoldOf(character));
      ownLength = own.size();
      // For k under Unicode's folding the forms are k, K and the Kelvin sign (E2 84 AA): ownLength
      // is 1, the longest form is 3 and 0xE284 becomes an odd pair.
      for (char32_t same : folder.SameFold(character)) {
        std::string form;
        AppendUtf8(form, same);
        forms.push_back(std::move(form));
      }
    }
    size_t longest = 0;
    for (const std::string& form : forms) {
      longest = std::max(longest, form.size());
      if (first) firstSet_[static_cast<uint8_t>(form[0])] = true;
      if (form.size() != ownLength) {
        // Every fold that a one-byte character shares is a one-byte character's.
        const uint8_t second = form.size() > 1 ? static_cast<uint8_t>(form[1]) : 0;
        oddPairs_.push_back(static_cast<uint16_t>(static_cast<uint8_t>(form[0]) << 8 | second));
      }
    }
    // One set for each byte of the unit's fold, so an index into `fixed` is an offset into
    // folded_. Forms of another length would shift the bytes after them and are left out.
    for (size_t k = 0; k < ownLength; ++k) {
      std::array<bool, 256>& set = fixed.emplace_back();
      for (const std::string& form : forms) {
        if (form.size() == ownLength) set[static_cast<uint8_t>(form[k])] = true;
      }
    }
    longestMatch_ += longest;
    first = false;
    i += length;
  }
  std::sort(oddPairs_.begin(), oddPairs_.end());
  oddPairs_.erase(std::unique(oddPairs_.begin(), oddPairs_.end()), oddPairs_.end());
  ChooseProbes(fixed);
}

// The two offsets whose byte sets are rarest, among those of at most two bytes when there are
// such (which the vectorised search takes), the farthest apart of equals.
void Utf8Matcher::ChooseProbes(const std::vector<std::array<bool, 256>>& fixed) {
  std::vector<int> score(fixed.size());
  std::vector<size_t> members(fixed.size());
  bool anySmall = false;
  for (size_t k = 0; k < fixed.size(); ++k) {
    std::array<unsigned char, 2> two{};
    members[k] = Members(fixed[k], two);
    score[k] = Score(fixed[k]);
    anySmall = anySmall || members[k] <= 2;
  }
  // Larger sets are passed over while a small one exists. Under Unicode's folding σ, ς and Σ (CF
  // 83, CF 82, CE A3) give {CE, CF} and {82, 83, A3}: the second scores lower, 36 against 160, but
  // would rule out the vectorised search.
  const auto eligible = [&](size_t k) { return !anySmall || members[k] <= 2; };
  size_t best = SIZE_MAX;
  for (size_t k = 0; k < fixed.size(); ++k) {
    if (eligible(k) && (best == SIZE_MAX || score[k] < score[best])) best = k;
  }
  size_t second = best;
  for (size_t k = 0; k < fixed.size(); ++k) {
    if (k == best || !eligible(k)) continue;
    const auto distance = [best](size_t at) { return at > best ? at - best : best - at; };
    // An exact zzz scores 15 at each offset: best is 0, and second moves from 1 to 2 for the
    // greater distance.
    if (second == best || score[k] < score[second] ||
        (score[k] == score[second] && distance(k) > distance(second))) {
      second = k;
    }
  }
  head_ = std::min(best, second);
  tail_ = std::max(best, second);
  headSet_ = fixed[head_];
  tailSet_ = fixed[tail_];
  // If the head's set is too large, the tail's bytes are not collected; they are read only when
  // vectorizable_ is true.
  vectorizable_ = Members(headSet_, headBytes_) <= 2 && Members(tailSet_, tailBytes_) <= 2;
}

// Folds the text from `pos` one unit at a time against folded_, with `offset` at a unit start on
// every turn. `end` is set only for Whole; CutShort means that every unit up to the text's end
// agreed.
Utf8Matcher::Compared Utf8Matcher::CompareAt(std::string_view text, size_t pos,
                                             size_t& end) const {
  if (beginsInside_ && !IsUnitStart(text, pos)) return Compared::Different;
  size_t offset = 0;
  char folded[4];
  while (offset < folded_.size()) {
    if (pos >= text.size()) return Compared::CutShort;
    const auto byte = static_cast<uint8_t>(text[pos]);
    if (byte < 0x80) {  // a one-byte character folds to one, which is a unit of the find's fold
      if (static_cast<uint8_t>(folded_[offset]) != folder_.FoldAscii(byte)) {
        return Compared::Different;
      }
      ++offset;
      ++pos;
      continue;
    }
    size_t unitLength = 0;
    const size_t size = folder_.FoldUnit(text, pos, unitLength, folded);
    // The text's unit must end where a unit of the find's fold ends. Otherwise a lone D0 at the
    // text's end would agree with the first byte of ж and pass for CutShort.
    if (offset + size > folded_.size() || !unitStart_[offset + size]) return Compared::Different;
    for (size_t k = 0; k < size; ++k) {
      if (folded[k] != folded_[offset + k]) return Compared::Different;
    }
    offset += size;
    pos += unitLength;
  }
  end = pos;
  return Compared::Whole;
}

// A whole occurrence gives false here; reporting that is Find's part.
bool Utf8Matcher::BeginsAt(std::string_view text, size_t pos) const {
  size_t end = 0;
  return CompareAt(text, pos, end) == Compared::CutShort;
}

// `last` bounds where an occurrence may begin, `size` what may be read. The caller keeps last +
// tail_ within size, so that both probes stay inside the text.
size_t Utf8Matcher::FindScalar(const char* text, size_t from, size_t last, size_t size,
                               size_t& end) const {
  const std::string_view view(text, size);
  for (size_t i = from; i < last; ++i) {
    if (headSet_[static_cast<uint8_t>(text[i + head_])] &&
        tailSet_[static_cast<uint8_t>(text[i + tail_])] &&
        CompareAt(view, i, end) == Compared::Whole) {
      return i;
    }
  }
  return npos;
}

#ifdef TEXTMASON_X86_VECTORS
__attribute__((target("avx2"))) size_t Utf8Matcher::FindAvx2(const char* text, size_t from,
                                                              size_t last, size_t size,
                                                              size_t& end) const {
  const std::string_view view(text, size);
  const __m256i h0 = _mm256_set1_epi8(static_cast<char>(headBytes_[0]));
  const __m256i h1 = _mm256_set1_epi8(static_cast<char>(headBytes_[1]));
  const __m256i t0 = _mm256_set1_epi8(static_cast<char>(tailBytes_[0]));
  const __m256i t1 = _mm256_set1_epi8(static_cast<char>(tailBytes_[1]));
  size_t i = from;
  // Stopping at `last` also keeps the 32-byte load at tail_ inside the text.
  for (; i + 32 <= last; i += 32) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + head_));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + tail_));
    const __m256i headHits = _mm256_or_si256(_mm256_cmpeq_epi8(head, h0), _mm256_cmpeq_epi8(head, h1));
    const __m256i tailHits = _mm256_or_si256(_mm256_cmpeq_epi8(tail, t0), _mm256_cmpeq_epi8(tail, t1));
    // Bit k stands for place i + k, and the lowest goes first so that the earliest occurrence
    // wins: binary 10100 tries i + 2, then i + 4.
    for (auto candidates = static_cast<unsigned>(
             _mm256_movemask_epi8(_mm256_and_si256(headHits, tailHits)));
         candidates != 0; candidates &= candidates - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(candidates));
      if (CompareAt(view, at, end) == Compared::Whole) return at;
    }
  }
  return FindScalar(text, i, last, size, end);
}
#endif

// Every place whose byte may begin the first unit is compared.
size_t Utf8Matcher::FindAnyForm(std::string_view text, size_t from, size_t limit,
                                size_t& end) const {
  for (size_t i = from; i < limit && i < text.size(); ++i) {
    if (firstSet_[static_cast<uint8_t>(text[i])] && CompareAt(text, i, end) == Compared::Whole) {
      return i;
    }
  }
  return npos;
}

// Without `oddForms` the caller vouches that the text holds no odd pair: probes for k and K would
// step over a Kelvin sign.
size_t Utf8Matcher::Find(std::string_view text, size_t from, size_t limit, size_t& end,
                         bool oddForms) const {
  if (oddForms && !oddPairs_.empty()) return FindAnyForm(text, from, limit, end);
  const size_t reach = std::max(head_, tail_);
  // Comes before the subtraction below, which would wrap around. With 10 bytes and a reach of 3,
  // `last` is at most 7 and the final start tried is 6.
  if (text.size() <= reach) return npos;
  // An occurrence holds both probed offsets.
  const size_t last = std::min(limit, text.size() - reach);
  if (from >= last) return npos;
#ifdef TEXTMASON_X86_VECTORS
  if (vectorizable_ && HasAvx2()) return FindAvx2(text.data(), from, last, text.size(), end);
#endif
  return FindScalar(text.data(), from, last, text.size(), end);
}

}  // namespace textmason
