/*
 * Keeps named texts in a small XML file, and turns numbers and lists of masks into such texts and
 * back. Read fills a map once and Text answers from it, while WriteSettings builds the whole
 * document before it touches the file. JoinMasks and SplitMasks share one test for separators, so
 * that a mask holding a character that would split it is put in quotes.
 */
#include "storage/SettingsFile.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/Error.h"
#include "platform/FileIo.h"
#include "storage/XmlDocument.h"
#include "storage/XmlText.h"

namespace textmason {
namespace {

// Codes 1 to 32: the blank and the control characters, which separate masks.
bool IsSeparator(char c) {
  const auto code = static_cast<uint8_t>(c);
  // NUL and the bytes from 128 on do not separate, so a UTF-8 character of several bytes stays in
  // one mask.
  return code >= 1 && code <= 32;
}

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

std::optional<int> ParseInteger(std::string_view text) {
  // Only blanks are skipped here, not tabs. The sign comes before the prefix: "-0x10" gives -16,
  // while "$-10" fails at its "-".
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  int base = 10;
  if (text.substr(i, 1) == "$" || text.substr(i, 1) == "x" || text.substr(i, 1) == "X") {
    base = 16;
    i += 1;
  } else if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
    base = 16;
    i += 2;
  }
  // The negative side reaches one further: "-2147483648" passes, "2147483648" does not. As the
  // limit is tested after each digit, the 64-bit value cannot overflow, however long the text is.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t value = 0;
  const size_t digitsStart = i;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  // A sign or a prefix alone, as in "-" or "0x", is not a number.
  if (i == digitsStart) return std::nullopt;
  return static_cast<int>(negative ? -value : value);
}

bool NeedsQuotes(std::string_view mask) {
  for (const char c : mask) {
    if (IsSeparator(c) || c == '"') return true;
  }
  return false;
}

}  // namespace

SettingsFile SettingsFile::Read(const std::string& path) {
  SettingsFile settings;
  try {
    const XmlDocument document = XmlDocument::FromBytes(ReadWholeFile(path, kMaxOwnFileSize));
    const XmlNode root = document.Root();
    // Bytes that do not parse give a document without a root, and Name must not be called on an
    // empty node.
    if (!root || root.Name() != "Settings") return settings;
    for (XmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
      if (child.GetKind() == XmlNode::Kind::Element && !settings.texts_.contains(child.Name()))
        settings.texts_.emplace(child.Name(), child.Text());
    }
  } catch (const Error&) {
    // Unreadable, far too big or beyond reason: as a file that does not parse.
  }
  return settings;
}

std::string SettingsFile::Text(const std::string& name) const {
  const auto found = texts_.find(name);
  return found == texts_.end() ? std::string() : found->second;
}

void WriteSettings(const std::vector<std::pair<std::string, std::string>>& values,
                   const std::string& path) {
  XmlDocument document = XmlDocument::FromBytes("<Settings></Settings>");
  XmlNode root = document.Root();
  for (const auto& [name, text] : values) root.AppendElement(name, StorableUtf8(text));
  WriteWholeFile(path, document.ToUtf8WithoutDeclaration());
}

int ReadSettingInteger(std::string_view text, int defaultValue) {
  if (text.empty()) return defaultValue;
  if (const std::optional<int> value = ParseInteger(text)) return *value;
  throw Error("'" + std::string(text) + "' is not a valid integer value");
}

std::string JoinMasks(const std::vector<std::string>& masks) {
  // Without the quotes this list would give the empty text, which SplitMasks reads as no masks at
  // all.
  if (masks.size() == 1 && masks.front().empty()) return "\"\"";
  std::string joined;
  for (size_t i = 0; i < masks.size(); ++i) {
    if (i > 0) joined += '\t';
    if (!NeedsQuotes(masks[i])) {
      joined += masks[i];
      continue;
    }
    joined += '"';
    for (const char c : masks[i]) joined += c == '"' ? std::string("\"\"") : std::string(1, c);
    joined += '"';
  }
  return joined;
}

std::vector<std::string> SplitMasks(std::string_view joined) {
  std::vector<std::string> masks;
  size_t i = 0;
  // Each pass takes one mask. A closing quote ends a mask even with no separator after it, so "a"b
  // gives a and b; a quote inside an unquoted mask is an ordinary character.
  for (;;) {
    while (i < joined.size() && IsSeparator(joined[i])) ++i;
    if (i == joined.size()) return masks;
    std::string mask;
    if (joined[i] == '"') {
      for (++i; i < joined.size(); ++i) {
        if (joined[i] != '"') {
          mask += joined[i];
        } else if (i + 1 < joined.size() && joined[i + 1] == '"') {
          mask += '"';
          ++i;
        } else {
          ++i;  // the closing quote
          break;
        }
      }
    } else {
      while (i < joined.size() && !IsSeparator(joined[i])) mask += joined[i++];
    }
    masks.push_back(std::move(mask));
  }
}

}  // namespace textmason
