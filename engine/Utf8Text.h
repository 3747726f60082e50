#pragma once
// UTF-8 text as the rules see it: a string of units, each a valid UTF-8 sequence (one character)
// or a single byte that begins none (kept as it is, equal only to the same byte). With case
// ignored, every character is compared by its fold: Unicode's simple case folding, or the code
// page's case rule for the characters the code page holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textmason {

// How the characters of UTF-8 text compare.
enum class CaseRule {
  Exact,         // as they are
  Unicode,       // by Unicode's simple case folding (ICU's, the default fold)
  CodePageCase,  // by the code page's case rule; characters it cannot hold compare as they are
};

inline bool IsContinuationByte(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `pos`, or 0 when the byte there begins none (a stray
// continuation byte, an overlong form, a surrogate, a sequence cut short or beyond U+10FFFF).
size_t ValidSequenceAt(std::string_view text, size_t pos);

// Whether the units of `text[0, end)` are final: no bytes after `end`, whatever they are, can join
// its last bytes into one character. True unless it ends with the beginning of a valid sequence.
// Returns the greatest such end at or before `end` (at most three bytes before it).
size_t FinalEnd(std::string_view text, size_t end);

// Whether a unit begins at `pos` (0 and text.size() included).
bool IsUnitStart(std::string_view text, size_t pos);

// The fold of one character by a rule.
char32_t FoldCharacter(char32_t character, CaseRule rule);

// Folds UTF-8 text unit by unit: each character becomes the UTF-8 form of its fold, each byte that
// begins no sequence stays as it is. A text's fold holds the same units in the same order.
class Utf8Folder {
 public:
  explicit Utf8Folder(CaseRule rule);

  CaseRule Rule() const { return rule_; }

  // What folding a text found.
  struct Shape {
    bool valid = true;    // every unit is a character
    bool aligned = true;  // every unit's fold is as long as the unit
    size_t units = 0;
  };

  // Appends the fold of `text` to `out`.
  Shape Fold(std::string_view text, std::string& out) const;
  std::string Folded(std::string_view text) const {
    std::string out;
    Fold(text, out);
    return out;
  }
  // The unit at `pos` of `text`: its length goes to `unitLength`, its fold's bytes (one to four)
  // to `folded`; returns how many.
  size_t FoldUnit(std::string_view text, size_t pos, size_t& unitLength, char* folded) const;

  char32_t FoldOf(char32_t character) const;
  uint8_t FoldAscii(uint8_t byte) const { return bmp_ != nullptr ? static_cast<uint8_t>(bmp_[byte]) : byte; }
  // Every character whose fold is the fold of `character`, itself included.
  std::vector<char32_t> SameFold(char32_t character) const;

 private:

  CaseRule rule_;
  const uint16_t* bmp_ = nullptr;  // the fold of every character below U+10000
  bool asciiToUpper_ = false;
};

// Every occurrence of `find` in `text` replaced by `replacement`, on UTF-8 units: left to right,
// never overlapping, only where whole units match, the inserted text never searched again. An
// empty find changes nothing.
std::string ReplaceAllUtf8(std::string_view text, std::string_view find,
                           std::string_view replacement, CaseRule rule);

// Whether `part` occurs in `text` as whole units; an empty part always does.
bool ContainsUtf8(std::string_view text, std::string_view part, CaseRule rule);

}  // namespace textmason
