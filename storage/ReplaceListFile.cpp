#include "storage/ReplaceListFile.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "storage/XmlDocument.h"
#include "storage/XmlText.h"

namespace textmason {
namespace {

constexpr std::string_view kEmptyList =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?><List xml:space=\"preserve\"></List>";

constexpr const char* kConditionNames[] = {"ReplaceIfContains", "ReplaceIfAbsent",
                                           "DontReplaceIfContains", "DontReplaceIfAbsent"};

// The four condition texts in the order of the file.
template <typename Conditions>
auto ConditionTexts(Conditions& c) {
  return std::array{&c.ReplaceIfContains, &c.ReplaceIfAbsent, &c.DontReplaceIfContains,
                    &c.DontReplaceIfAbsent};
}

// Condition texts are held with CR LF line breaks; XML hands them back with LF.
std::string WithCrLfLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a decimal number with optional blanks, sign, fraction and exponent; nothing when
// the text is not such a number.
std::optional<bool> NumberIsNonZero(std::string_view text) {
  size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  skipBlanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  bool nonZero = false;
  const auto readDigits = [&] {
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      digits = true;
      nonZero = nonZero || text[i] != '0';
    }
  };
  readDigits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    readDigits();
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size() || !IsDigit(text[i])) return std::nullopt;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  skipBlanks();
  if (i != text.size()) return std::nullopt;
  return nonZero;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(static_cast<uint8_t>(a[i])) != UpperCase(static_cast<uint8_t>(b[i])))
      return false;
  }
  return true;
}

// Returns true when the first Item became a rule.
bool LoadRules(ReplaceList& list, XmlNode root) {
  bool firstItemLoaded = false;
  bool first = true;
  for (XmlNode item : root.ChildElements("Item")) {
    const XmlNode find = item.FirstChildElement("Find");
    const XmlNode replace = item.FirstChildElement("Replace");
    const bool isFirst = std::exchange(first, false);
    if (!find || !replace) continue;
    firstItemLoaded = firstItemLoaded || isFirst;
    const XmlNode checked = item.FirstChildElement("Checked");
    ReplaceRule rule;
    rule.Find = TextOf(find);
    rule.Replace = TextOf(replace);
    rule.XPath = TextOf(item.FirstChildElement("xPath"));
    rule.Checked = checked && TextOf(checked) != "0";
    list.Rules.push_back(std::move(rule));
  }
  return firstItemLoaded;
}

}  // namespace

bool ParseBoolean(std::string_view text) {
  if (const auto number = NumberIsNonZero(text)) return *number;
  if (EqualsIgnoringCase(text, "True")) return true;
  if (EqualsIgnoringCase(text, "False")) return false;
  throw Error("'" + std::string(text) + "' is not a valid boolean value");
}

void WriteReplaceList(const ReplaceList& list, const std::string& path) {
  XmlDocument document = XmlDocument::FromBytes(kEmptyList);
  XmlNode root = document.Root();
  root.AppendElement("IgnoreCase", list.IgnoreCase ? "True" : "False");
  const auto texts = ConditionTexts(list.Conditions);
  for (size_t i = 0; i < texts.size(); ++i)
    root.AppendElement(kConditionNames[i], StorableText(*texts[i]));
  for (const ReplaceRule& rule : list.Rules) {
    XmlNode item = root.AppendElement("Item", "");
    item.AppendElement("Find", StorableText(rule.Find));
    item.AppendElement("Replace", StorableText(rule.Replace));
    item.AppendElement("Checked", rule.Checked ? "1" : "0");
    item.AppendElement("xPath", StorableText(rule.XPath));
  }
  WriteWholeFile(path, document.ToBytes());
}

void SaveReplaceList(const ReplaceList& list, const std::string& path) {
  try {
    WriteReplaceList(list, path);
  } catch (const Error&) {
    // A list that cannot be written is not reported; the file keeps what it held.
  }
}

bool LoadReplaceList(ReplaceList& list, const std::string& path, bool* firstItemLoaded) {
  if (!IsExistingFile(path)) return false;
  list.Rules.clear();

  std::string bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const Error&) {
    // An unreadable file loads like one that does not parse.
  }
  const XmlDocument document = XmlDocument::FromBytes(bytes);
  XmlNode root = document.Root();
  if (root && root.Name() != "List") root = XmlNode();

  const XmlNode ignoreCase = root.FirstChildElement("IgnoreCase");
  list.IgnoreCase = ignoreCase ? ParseBoolean(TextOf(ignoreCase)) : true;
  const auto texts = ConditionTexts(list.Conditions);
  for (size_t i = 0; i < texts.size(); ++i)
    *texts[i] = WithCrLfLineBreaks(TextOf(root.FirstChildElement(kConditionNames[i])));
  list.Conditions.DeriveConditionFlags();
  const bool firstLoaded = LoadRules(list, root);
  if (firstItemLoaded) *firstItemLoaded = firstLoaded;
  return true;
}

}  // namespace textmason
