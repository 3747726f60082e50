/*
 * Splits UTF-8 text into units, each a valid sequence or a single byte that belongs to none, and
 * folds them by a case rule. ValidPrefix decides what is valid for folding, cutting and boundary
 * checks alike, so they agree on broken text too. Utf8Folder takes folds from tables that the
 * process shares and lists the characters of one fold for Utf8Matcher, which in turn does the
 * searching for ReplaceAllUtf8 and ContainsUtf8.
 */
#include "engine/Utf8Text.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <array>
#include <cstring>
#include <memory>

#include "engine/Utf8Search.h"
#include "platform/CodePage.h"

namespace textmason {
namespace {

// The fold of every character below U+10000 by one rule, made once per process. Unicode's simple
// folding keeps these characters below U+10000, and the code page's rule keeps every character
// where it is or moves it to another of the code page.
std::unique_ptr<uint16_t[]> BuildBmpTable(CaseRule rule) {
  auto table = std::make_unique<uint16_t[]>(0x10000);
  for (char32_t c = 0; c < 0x10000; ++c) {
    const char32_t folded = FoldCharacter(c, rule);
    table[c] = static_cast<uint16_t>(folded < 0x10000 ? folded : c);
  }
  return table;
}

// Each table is built when its rule is first asked for. Any rule but Unicode gets the code page's
// table, so the constructor must not call this for Exact.
const uint16_t* BmpTable(CaseRule rule) {
  if (rule == CaseRule::Unicode) {
    static const std::unique_ptr<uint16_t[]> table = BuildBmpTable(CaseRule::Unicode);
    return table.get();
  }
  static const std::unique_ptr<uint16_t[]> table = BuildBmpTable(CaseRule::CodePageCase);
  return table.get();
}

// Its limits must match those in Encode, since Fold tells from it whether a fold kept its length.
size_t EncodedLength(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Writes up to four bytes, with no terminator, and returns the place after them: U+0436 becomes D0
// B6.
char* Encode(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Checks nothing: the bytes must have passed ValidPrefix with this length.
char32_t Decode(const uint8_t* p, size_t length) {
  switch (length) {
    case 1:
      return p[0];
    case 2:
      return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
    case 3:
      return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
    default:
      return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
             (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
  }
}

// The range the byte after a lead byte must fall in, and the sequence's length; length 0 for a
// byte that leads no sequence.
struct Lead {
  uint8_t length, low, high;
};

// The narrowed ranges shut out overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF
// (F4); C0 and C1 could begin only overlong forms. ASCII gives 0 too, so ValidPrefix handles it
// first.
Lead LeadOf(uint8_t byte) {
  if (byte < 0xC2) return {0, 0, 0};
  if (byte < 0xE0) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte < 0xF0) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte < 0xF4) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes from `pos` on (at most `available`) agree with a valid sequence that begins
// there; the sequence's length through `length` (0 when the byte leads none).
size_t ValidPrefix(const uint8_t* p, size_t available, size_t& length) {
  // `available` must be at least 1. E2 84 with nothing after it returns 2 with a length of 3.
  if (p[0] < 0x80) {
    length = 1;
    return 1;
  }
  const Lead lead = LeadOf(p[0]);
  length = lead.length;
  if (length == 0) return 0;
  size_t n = 1;
  if (n < available && n < length && p[1] >= lead.low && p[1] <= lead.high) {
    ++n;
    while (n < available && n < length && IsContinuationByte(p[n])) ++n;
  }
  return n;
}

// Eight ASCII bytes folded at once: with `toUpper` a-z, otherwise A-Z, change case.
uint64_t FoldAsciiWord(uint64_t word, bool toUpper) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHigh = 0x8080808080808080;
  const uint64_t first = toUpper ? 'a' : 'A';
  const uint64_t last = toUpper ? 'z' : 'Z';
  // Every byte must be below 0x80, so that no sum carries into its neighbour. The high bit is set
  // in `fromFirst` from the first letter on and in `aboveLast` past the last one, so the two
  // differ only for letters.
  const uint64_t aboveLast = word + (0x7F - last) * kOnes;
  const uint64_t fromFirst = word + (0x80 - first) * kOnes;
  const uint64_t letters = (fromFirst ^ aboveLast) & kHigh;
  // 0x80 >> 2 is 0x20, the bit between the cases: for k (6B) the sums are 8A and 70, and 6B
  // becomes 4B, K.
  return word ^ (letters >> 2);
}

}  // namespace

// `pos` must lie inside the text. A byte that leads nothing and a sequence that is broken or cut
// short both give 0.
size_t ValidSequenceAt(std::string_view text, size_t pos) {
  size_t length = 0;
  const size_t agreed =
      ValidPrefix(reinterpret_cast<const uint8_t*>(text.data()) + pos, text.size() - pos, length);
  return agreed == length ? length : 0;
}

size_t FinalEnd(std::string_view text, size_t end) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t back = 1; back <= 3 && back <= end; ++back) {
    const size_t pos = end - back;
    if (!IsContinuationByte(p[pos])) {
      size_t length = 0;
      const size_t agreed = ValidPrefix(p + pos, back, length);
      // Cuts before the lead only if all the bytes since agree with a longer sequence. E2 84 at
      // the end gives the place of E2; ED A0 is broken already, so nothing that follows can change
      // it.
      return agreed == back && back < length ? pos : end;
    }
  }
  return end;
}

bool IsUnitStart(std::string_view text, size_t pos) {
  if (pos == 0 || pos >= text.size()) return true;
  if (!IsContinuationByte(static_cast<uint8_t>(text[pos]))) return true;
  for (size_t back = 1; back <= 3 && back <= pos; ++back) {
    const size_t lead = pos - back;
    if (!IsContinuationByte(static_cast<uint8_t>(text[lead]))) {
      const size_t length = ValidSequenceAt(text, lead);
      // In D0 B6 B6 the last byte is 2 from the lead of a sequence of 2, so it is a unit; the
      // middle one is 1 away and is not.
      return length <= back;
    }
  }
  return true;
}

char32_t FoldCharacter(char32_t character, CaseRule rule) {
  switch (rule) {
    case CaseRule::Exact:
      return character;
    case CaseRule::Unicode:
      return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(character), U_FOLD_CASE_DEFAULT));
    case CaseRule::CodePageCase:
      return FoldCase(character);
  }
  return character;
}

Utf8Folder::Utf8Folder(CaseRule rule) : rule_(rule) {
  // A null bmp_ tells the other methods that nothing folds. asciiToUpper_ has to go the way the
  // table goes, or Fold would treat letters in a run of eight unlike single ones.
  if (rule_ != CaseRule::Exact) bmp_ = BmpTable(rule_);
  asciiToUpper_ = rule_ == CaseRule::CodePageCase;
}

char32_t Utf8Folder::FoldOf(char32_t character) const {
  if (bmp_ == nullptr) return character;
  return character < 0x10000 ? bmp_[character] : FoldCharacter(character, rule_);
}

// Appends to what `out` holds. `valid` turns false at a stray byte, `aligned` where a fold's
// length differs from its character's, since offsets then no longer carry over.
Utf8Folder::Shape Utf8Folder::Fold(std::string_view text, std::string& out) const {
  Shape shape;
  const size_t start = out.size();
  // A fold is at most half as long again as its text (two bytes may fold to three).
  out.resize(start + text.size() + text.size() / 2 + 4);
  char* o = out.data() + start;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      // Byte order does not matter here, as all eight bytes are treated alike.
      if ((word & 0x8080808080808080) == 0) {
        if (bmp_ != nullptr) word = FoldAsciiWord(word, asciiToUpper_);
        std::memcpy(o, &word, 8);
        o += 8;
        i += 8;
        shape.units += 8;
        continue;
      }
    }
    ++shape.units;
    const uint8_t byte = p[i];
    if (byte < 0x80) {
      *o++ = static_cast<char>(FoldOf(byte));
      ++i;
      continue;
    }
    size_t length = 0;
    // A length of 0 needs its own test, since ValidPrefix then returns 0 as well and the two
    // agree.
    if (ValidPrefix(p + i, n - i, length) != length || length == 0) {
      *o++ = static_cast<char>(byte);
      ++i;
      shape.valid = false;
      continue;
    }
    const char32_t folded = FoldOf(Decode(p + i, length));
    if (EncodedLength(folded) != length) shape.aligned = false;
    o = Encode(folded, o);
    i += length;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return shape;
}

// `folded` needs room for four bytes. Under Unicode's folding the Kelvin sign sets unitLength to 3
// and returns 1, with k in `folded`.
size_t Utf8Folder::FoldUnit(std::string_view text, size_t pos, size_t& unitLength,
                            char* folded) const {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data()) + pos;
  if (p[0] < 0x80) {
    unitLength = 1;
    folded[0] = static_cast<char>(bmp_ != nullptr ? bmp_[p[0]] : p[0]);
    return 1;
  }
  size_t length = 0;
  if (ValidPrefix(p, text.size() - pos, length) != length || length == 0) {
    unitLength = 1;
    folded[0] = static_cast<char>(p[0]);
    return 1;
  }
  unitLength = length;
  return static_cast<size_t>(Encode(FoldOf(Decode(p, length)), folded) - folded);
}

std::vector<char32_t> Utf8Folder::SameFold(char32_t character) const {
  std::vector<char32_t> same;
  const char32_t fold = FoldOf(character);
  if (rule_ == CaseRule::CodePageCase) {
    same.push_back(character);
    // A character that the code page lacks matches only itself; for the others all 256 bytes are
    // tried.
    if (FromUnicode(character) >= 0) {
      for (int b = 0; b < 256; ++b) {
        const char32_t c = ToUnicode(static_cast<uint8_t>(b));
        if (c != character && FoldOf(c) == fold) same.push_back(c);
      }
    }
  } else if (rule_ == CaseRule::Unicode) {
    // ICU's case closure holds every character of the same simple fold, and more (those that only
    // full folding makes equal), which the fold leaves out.
    USet* set = uset_openEmpty();
    uset_add(set, static_cast<UChar32>(character));
    uset_closeOver(set, USET_CASE_INSENSITIVE);
    same.push_back(character);
    const int32_t items = uset_getItemCount(set);
    for (int32_t i = 0; i < items; ++i) {
      UChar32 first = 0, last = 0;
      UErrorCode status = U_ZERO_ERROR;
      if (uset_getItem(set, i, &first, &last, nullptr, 0, &status) != 0) continue;  // a string
      for (UChar32 c = first; c <= last; ++c) {
        const auto member = static_cast<char32_t>(c);
        if (member != character && FoldOf(member) == fold) same.push_back(member);
      }
    }
    uset_close(set);
  } else {
    same.push_back(character);
  }
  return same;
}

std::string ReplaceAllUtf8(std::string_view text, std::string_view find,
                           std::string_view replacement, CaseRule rule) {
  // Utf8Matcher takes no empty find, so the text comes back unchanged.
  if (find.empty() || text.empty()) return std::string(text);
  const Utf8Folder folder(rule);
  const Utf8Matcher matcher(find, folder);
  std::string out;
  size_t from = 0, end = 0;
  // The search goes on in the original text after each occurrence, so replacements are not
  // searched again: aaa with aa replaced by a gives aa.
  for (size_t hit = matcher.Find(text, 0, text.size(), end); hit != Utf8Matcher::npos;
       hit = matcher.Find(text, from, text.size(), end)) {
    out.append(text.substr(from, hit - from));
    out.append(replacement);
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

bool ContainsUtf8(std::string_view text, std::string_view part, CaseRule rule) {
  // An empty part is in every text, even an empty one, and must not reach Utf8Matcher.
  if (part.empty()) return true;
  const Utf8Folder folder(rule);
  size_t end = 0;
  return Utf8Matcher(part, folder).Find(text, 0, text.size(), end) != Utf8Matcher::npos;
}

}  // namespace textmason
