#include "storage/ReplaceListFile.h"

#include <array>
#include <cerrno>
#include <cstring>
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

constexpr std::string_view kUtf8Name = "utf-8";

// The encoding an Encoding element names: "utf-8" in any letter case, blanks around it allowed.
// Anything else is Windows-1251, what a list that names none means, so that a list from a newer
// program with an encoding this one does not know still loads and runs as every list did before.
TextEncoding ParseEncoding(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return EqualsIgnoringCase(text, kUtf8Name) ? TextEncoding::Utf8 : TextEncoding::Windows1251;
}

// Adds the rule of an Item element, when it has one; returns whether it had.
bool LoadItem(ReplaceList& list, XmlNode item) {
  const XmlNode find = item.FirstChildElement("Find");
  const XmlNode replace = item.FirstChildElement("Replace");
  if (!find || !replace) return false;
  const XmlNode checked = item.FirstChildElement("Checked");
  ReplaceRule rule;
  rule.Find = Utf8TextOf(find);
  rule.Replace = Utf8TextOf(replace);
  rule.XPath = Utf8TextOf(item.FirstChildElement("xPath"));
  rule.Checked = checked && TextOf(checked) != "0";
  list.Rules.push_back(std::move(rule));
  return true;
}

// The values of a list file as they come, child by child of its root element.
struct ListReader {
  explicit ListReader(ReplaceList& into) : list(into) {}

  ReplaceList& list;
  std::optional<bool> ignoreCase;        // the first IgnoreCase's value
  std::optional<TextEncoding> encoding;  // the first Encoding's value
  std::array<std::optional<std::string>, 4> conditions;
  bool isList = false;
  bool firstItemSeen = false;
  bool firstItemLoaded = false;

  void Visit(XmlNode node) {
    if (node.GetKind() != XmlNode::Kind::Element) return;
    if (node.Parent().GetKind() == XmlNode::Kind::Document) {  // the root, before its content
      isList = node.Name() == "List";
      return;
    }
    if (!isList) return;
    const std::string name = node.Name();
    if (name == "Item") {
      const bool loaded = LoadItem(list, node);
      if (!std::exchange(firstItemSeen, true)) firstItemLoaded = loaded;
    } else if (name == "IgnoreCase") {
      if (!ignoreCase) ignoreCase = ParseBoolean(TextOf(node));
    } else if (name == "Encoding") {
      if (!encoding) encoding = ParseEncoding(Utf8TextOf(node));
    } else {
      for (size_t i = 0; i < conditions.size(); ++i) {
        if (name == kConditionNames[i] && !conditions[i]) conditions[i] = Utf8TextOf(node);
      }
    }
  }
};

// Loads a well-formed list without a document type child by child, so that a list of a million
// rules never stands in memory as a whole tree; a root other than List sets `damaged`. Returns
// false, with the list's rules unspecified, for any other file and for a value that does not load
// (which the whole document then reports).
bool LoadInPieces(ReplaceList& list, std::string_view bytes, bool& firstItemLoaded,
                  bool& damaged) {
  ListReader reader(list);
  if (!XmlDocument::ReadInPieces(bytes, [&](XmlNode node) { reader.Visit(node); })) return false;
  damaged = !reader.isList;
  list.IgnoreCase = reader.ignoreCase.value_or(true);
  list.Encoding = reader.encoding.value_or(TextEncoding::Windows1251);
  const auto texts = ConditionTexts(list.Conditions);
  for (size_t i = 0; i < texts.size(); ++i)
    *texts[i] = WithCrLfLineBreaks(reader.conditions[i].value_or(""));
  list.Conditions.DeriveConditionFlags();
  firstItemLoaded = reader.firstItemLoaded;
  return true;
}

// Loads a list from its whole document: a file that is not well-formed loads as an empty list,
// and `damaged` is set.
bool LoadWhole(ReplaceList& list, std::string_view bytes, bool& damaged) {
  const XmlDocument document = XmlDocument::FromBytes(bytes);
  XmlNode root = document.Root();
  if (root && root.Name() != "List") root = XmlNode();
  damaged = !root;

  const XmlNode ignoreCase = root.FirstChildElement("IgnoreCase");
  list.IgnoreCase = ignoreCase ? ParseBoolean(TextOf(ignoreCase)) : true;
  list.Encoding = ParseEncoding(Utf8TextOf(root.FirstChildElement("Encoding")));
  const auto texts = ConditionTexts(list.Conditions);
  for (size_t i = 0; i < texts.size(); ++i)
    *texts[i] = WithCrLfLineBreaks(Utf8TextOf(root.FirstChildElement(kConditionNames[i])));
  list.Conditions.DeriveConditionFlags();
  bool firstItemLoaded = false;
  bool first = true;
  for (XmlNode item : root.ChildElements("Item")) {
    const bool loaded = LoadItem(list, item);
    firstItemLoaded = firstItemLoaded || (std::exchange(first, false) && loaded);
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
  // Only a list that names another encoding than Windows-1251 says so: every other list is
  // written as it always was.
  if (list.Encoding == TextEncoding::Utf8) root.AppendElement("Encoding", kUtf8Name);
  // The texts are Unicode; the document is Windows-1251, in which a character that the code page
  // cannot hold is written as a character reference.
  const auto texts = ConditionTexts(list.Conditions);
  for (size_t i = 0; i < texts.size(); ++i)
    root.AppendElement(kConditionNames[i], StorableUnicode(*texts[i]));
  for (const ReplaceRule& rule : list.Rules) {
    XmlNode item = root.AppendElement("Item", "");
    item.AppendElement("Find", StorableUnicode(rule.Find));
    item.AppendElement("Replace", StorableUnicode(rule.Replace));
    item.AppendElement("Checked", rule.Checked ? "1" : "0");
    item.AppendElement("xPath", StorableUnicode(rule.XPath));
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

ListLoad LoadReplaceList(ReplaceList& list, const std::string& path, bool* firstItemLoaded) {
  ListLoad load;
  if (!IsExistingFile(path)) return load;
  load.found = true;
  // A file that cannot be read is no empty list: its rules may be fine once it can be read.
  const std::string bytes = ReadWholeFile(path);
  list.Rules.clear();
  bool firstLoaded = false;
  if (!LoadInPieces(list, bytes, firstLoaded, load.damaged)) {
    list.Rules.clear();
    firstLoaded = LoadWhole(list, bytes, load.damaged);
  }
  if (firstItemLoaded) *firstItemLoaded = firstLoaded;
  return load;
}

DamagedListSetAside SetAsideDamagedList(const std::string& path) {
  const std::string what = "'" + path + "' is not a replace list that can be read";
  int error = 0;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::string aside = path + ".damaged";
    if (attempt > 1) aside += "." + std::to_string(attempt);
    error = RenameWithoutReplacing(path, aside);
    if (error == 0) return {true, what + ": it was renamed to '" + aside + "'"};
    if (error != EEXIST) break;
  }
  return {false, what + " and cannot be renamed (" + std::strerror(error) +
                    "): it is left as it is, and the rules will not be saved to it"};
}

std::string DamagedListMessage(const std::string& path) {
  return "'" + path + "' is not a replace list that can be read: it was loaded as an empty list";
}

}  // namespace textmason
