#pragma once
// The program's code page: every text is a string of bytes in it. Here that is Windows-1251,
// whose one table serves for case folding and for every conversion to Unicode and back.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace textmason {

inline constexpr const char* kCodePageName = "windows-1251";

// Upper-case form of each byte: the upper-case form of its character when that is one character
// of the code page, otherwise the byte itself (so one byte always gives one byte).
const std::array<uint8_t, 256>& UpperCaseTable();

inline uint8_t UpperCase(uint8_t byte) { return UpperCaseTable()[byte]; }

// The Unicode character of a byte. Every byte has one: 0x98, undefined in Windows-1251, stands for
// U+0098, so that any byte string survives a round trip.
char32_t ToUnicode(uint8_t byte);

// The byte of a Unicode character, or -1 when the code page cannot hold it.
int FromUnicode(char32_t character);

// The case rule applied to any Unicode character: characters of the code page fold as their byte
// does, all others stay as they are.
char32_t FoldCase(char32_t character);

// The UTF-8 form of a byte's character, one to three bytes.
struct Utf8Form {
  uint8_t size;
  char bytes[3];
};
const std::array<Utf8Form, 256>& Utf8Table();

std::string ToUtf8(std::string_view text);
std::u32string ToUtf32(std::string_view text);

// Conversions from Unicode: characters the code page cannot hold, and malformed UTF-8, become "?".
std::string FromUtf8(std::string_view utf8);
std::string FromUtf32(std::u32string_view text);
// Converts UTF-8 into `text` and returns true when the code page holds every character; returns
// false for anything else (a character it cannot hold, malformed UTF-8).
bool FromUtf8Exactly(std::string_view utf8, std::string& text);
// Turns the UTF-8 `text` into the code page in its own memory (no character takes more bytes
// there). A character the code page lacks, or malformed UTF-8, becomes `missing`; when `missing`
// is 0 the conversion stops there instead and returns false, leaving `text` unspecified.
bool Utf8IntoCodePage(std::string& text, char missing = 0);

// UTF-8 helpers for code that handles Unicode text without leaving it.
std::u32string DecodeUtf8(std::string_view utf8);  // malformed bytes become U+FFFD
// Decodes the character at `pos` and moves `pos` past it; U+FFFD for a malformed sequence.
char32_t DecodeUtf8Char(std::string_view utf8, size_t& pos);
// The decoder for UTF-8 that comes in pieces: decodes the character at `pos` of `piece` as
// DecodeUtf8Char does and returns true, or returns false, leaving `pos`, when the piece ends
// inside the character's sequence, so that the caller can wait for the piece that completes it.
bool DecodeUtf8CharOfPiece(std::string_view piece, size_t& pos, char32_t& character);
// The length of the UTF-8 sequence that `lead` begins (1 for a byte that begins none).
inline size_t Utf8SequenceLength(uint8_t lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}
std::string EncodeUtf8(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t character);

}  // namespace textmason
