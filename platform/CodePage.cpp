/*
 * Converts between the one-byte code page and Unicode through lookup tables derived from the two
 * constant arrays below. Text going out passes through ToUnicode or the ready-made UTF-8 forms;
 * text coming in is decoded to a character first and then looked up in the reverse table. Tables
 * behind the public functions are built on first use and only read afterwards, so references to
 * them stay valid.
 */
#include "platform/CodePage.h"

#include <utility>

namespace textmason {
namespace {

// Unicode characters of the bytes 0x80..0xFF; 0x00..0x7F are ASCII.
constexpr char16_t kHighHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Lower-case letters of the high half and their upper-case bytes (a-z are done by arithmetic).
// A lower-case letter whose upper-case form is not in the code page (such as µ) is not listed.
constexpr std::pair<uint8_t, uint8_t> kHighCasePairs[] = {
    {0x83, 0x81}, {0x90, 0x80}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E},
    {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5}, {0xB8, 0xA8}, {0xBA, 0xAA},
    {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF},
};

// Starts from the identity, so a byte with no rule below maps to itself, and later steps overwrite
// it.
std::array<uint8_t, 256> BuildUpperCaseTable() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(b);
  for (int b = 'a'; b <= 'z'; ++b) table[b] = static_cast<uint8_t>(b - 'a' + 'A');
  // These letters lie 0x20 above their capitals: 0xE0 becomes 0xC0 and 0xFF becomes 0xDF.
  for (int b = 0xE0; b <= 0xFF; ++b) table[b] = static_cast<uint8_t>(b - 0x20);  // а-я
  for (auto [lower, upper] : kHighCasePairs) table[lower] = upper;
  return table;
}

// The byte of every character up to the highest one of the code page (U+2122), -1 for none.
constexpr char32_t kReverseTableSize = 0x2123;

// Inverts ToUnicode. Entries are 16 bits wide because they must hold 0 to 255 as well as -1.
std::array<int16_t, kReverseTableSize> BuildReverseTable() {
  std::array<int16_t, kReverseTableSize> table{};
  table.fill(-1);
  for (int b = 0; b < 128; ++b) table[b] = static_cast<int16_t>(b);
  for (int i = 0; i < 128; ++i) table[kHighHalf[i]] = static_cast<int16_t>(0x80 + i);
  return table;
}

}  // namespace

// `pos` must be inside `s` and always moves on by at least one byte, so loops over it end. The
// lead byte gives the length and the first bits, and each further byte adds six: E2 82 AC gives
// 0x2, 0x82, then U+20AC.
char32_t DecodeUtf8Char(std::string_view s, size_t& pos) {
  const auto lead = static_cast<uint8_t>(s[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    return 0xFFFD;
  }
  for (int i = 0; i < extra; ++i) {
    // The byte that breaks the sequence is not consumed, so decoding resumes on it: C3 41 gives
    // U+FFFD and then "A".
    if (pos >= s.size() || (static_cast<uint8_t>(s[pos]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<uint8_t>(s[pos++]) & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the end of Unicode: C0 80 decodes to 0,
  // which is below the minimum of 0x80.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  return c;
}

bool DecodeUtf8CharOfPiece(std::string_view piece, size_t& pos, char32_t& character) {
  // Only the lead byte is consulted, so `pos` must be inside `piece`; a sequence ending exactly at
  // the piece's end is complete.
  if (pos + Utf8SequenceLength(static_cast<uint8_t>(piece[pos])) > piece.size()) return false;
  character = DecodeUtf8Char(piece, pos);
  return true;
}

const std::array<uint8_t, 256>& UpperCaseTable() {
  static const std::array<uint8_t, 256> table = BuildUpperCaseTable();
  return table;
}

char32_t ToUnicode(uint8_t byte) { return byte < 0x80 ? byte : kHighHalf[byte - 0x80]; }

int FromUnicode(char32_t character) {
  if (character < 0x80) return static_cast<int>(character);
  static const std::array<int16_t, kReverseTableSize> table = BuildReverseTable();
  // The bound is checked first, since characters such as emoji lie far beyond the table.
  return character < kReverseTableSize ? table[character] : -1;
}

// Goes through the byte and back: U+044F is 0xFF, whose upper case 0xDF is U+042F.
char32_t FoldCase(char32_t character) {
  const int byte = FromUnicode(character);
  return byte < 0 ? character : ToUnicode(UpperCase(static_cast<uint8_t>(byte)));
}

const std::array<Utf8Form, 256>& Utf8Table() {
  static const std::array<Utf8Form, 256> table = [] {
    std::array<Utf8Form, 256> forms{};
    for (int b = 0; b < 256; ++b) {
      std::string utf8;
      AppendUtf8(utf8, ToUnicode(static_cast<uint8_t>(b)));
      forms[b].size = static_cast<uint8_t>(utf8.size());
      // Three bytes are enough, because no character of the code page reaches 0x10000.
      utf8.copy(forms[b].bytes, utf8.size());
    }
    return forms;
  }();
  return table;
}

std::string ToUtf8(std::string_view text) {
  const auto& table = Utf8Table();
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char ch : text) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise give a negative
    // index.
    const Utf8Form& form = table[static_cast<uint8_t>(ch)];
    out.append(form.bytes, form.size);
  }
  return out;
}

std::u32string ToUtf32(std::string_view text) {
  std::u32string out(text.size(), U'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = ToUnicode(static_cast<uint8_t>(text[i]));
  return out;
}

std::string FromUtf8(std::string_view utf8) {
  std::string text(utf8);
  Utf8IntoCodePage(text, '?');
  return text;
}

bool FromUtf8Exactly(std::string_view utf8, std::string& text) {
  // `text` is overwritten even when the conversion then fails.
  text.assign(utf8);
  return Utf8IntoCodePage(text);
}

bool Utf8IntoCodePage(std::string& text, char missing) {
  size_t end = 0;  // never past `pos`: each character read gives one byte
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<uint8_t>(text[pos]) < 0x80) {
      text[end++] = text[pos++];
      continue;
    }
    // The whole sequence is read before its byte is stored, so writing at `end` cannot damage
    // unread input: D0 90 gives U+0410, stored as the single byte 0xC0.
    const int byte = FromUnicode(DecodeUtf8Char(text, pos));  // U+FFFD is not in the code page
    if (byte < 0 && missing == 0) return false;
    text[end++] = byte < 0 ? missing : static_cast<char>(byte);
  }
  text.resize(end);
  return true;
}

std::string FromUtf32(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    const int byte = FromUnicode(c);
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  // An upper bound: each character uses up at least one byte.
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) out += DecodeUtf8Char(utf8, pos);
  return out;
}

// Does not validate `c`; a surrogate would be encoded like any other three-byte value. U+0410
// gives 0xC0 | 0x10 and 0x80 | 0x10, that is D0 90.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

}  // namespace textmason
