#pragma once
// A reference for matching UTF-8 text, written for plainness rather than speed, that the tests and
// the fuzz targets hold the engine to: a text is decoded unit by unit (a valid sequence is a
// character, any other byte a unit of its own), each character folded by ICU's simple case folding
// when case is ignored, and a find is looked for unit by unit, left to right, without overlap.

#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textmason::reference {

struct Utf8Unit {
  uint32_t value;  // the folded character, or 0x200000 plus the byte
  size_t begin, end;
};

inline std::vector<Utf8Unit> Utf8Units(std::string_view text, bool ignoreCase) {
  std::vector<Utf8Unit> units;
  const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = byte(i);
    const size_t length = lead < 0x80   ? 1
                          : lead < 0xC0 ? 0
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                          : lead < 0xF8 ? 4
                                        : 0;
    uint32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                                : lead & 0x07;
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (byte(i + k) & 0xC0) == 0x80;
      c = (c << 6) | (byte(i + k) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && c >= least[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    if (!valid) {
      units.push_back({0x200000u + lead, i, i + 1});
      ++i;
      continue;
    }
    if (ignoreCase) c = static_cast<uint32_t>(u_foldCase(static_cast<UChar32>(c), 0));
    units.push_back({c, i, i + length});
    i += length;
  }
  return units;
}

inline std::string ReferenceReplace(const std::string& text, const std::string& find,
                                    const std::string& replacement, bool ignoreCase) {
  const std::vector<Utf8Unit> t = Utf8Units(text, ignoreCase), f = Utf8Units(find, ignoreCase);
  if (f.empty()) return text;
  std::string out;
  size_t from = 0;
  for (size_t i = 0; i + f.size() <= t.size();) {
    size_t k = 0;
    while (k < f.size() && t[i + k].value == f[k].value) ++k;
    if (k < f.size()) {
      ++i;
      continue;
    }
    out.append(text, from, t[i].begin - from);
    out.append(replacement);
    from = t[i + f.size() - 1].end;
    i += f.size();
  }
  out.append(text, from);
  return out;
}

// Whether `part` occurs in `text`, case ignored.
inline bool ReferenceContains(const std::string& text, const std::string& part) {
  const std::vector<Utf8Unit> t = Utf8Units(text, true), p = Utf8Units(part, true);
  for (size_t i = 0; i + p.size() <= t.size(); ++i) {
    size_t k = 0;
    while (k < p.size() && t[i + k].value == p[k].value) ++k;
    if (k == p.size()) return true;
  }
  return false;
}

}  // namespace textmason::reference
