#include "storage/ReplaceListFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "storage/PlainXml.h"
#include "storage/XmlDocument.h"
#include "storage/XmlText.h"
#include "storage/XmlTextDecoding.h"

namespace textmason {
namespace {

// The declaration of every list the program writes.
constexpr std::string_view kListDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
constexpr std::string_view kEmptyList =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?><List xml:space=\"preserve\"></List>";
static_assert(kEmptyList.starts_with(kListDeclaration));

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

// The texts of an Item's first Find, Replace, Checked and xPath, each missing when it has none.
struct ItemTexts {
  std::optional<std::string> find, replace, checked, xPath;

  // The text of the named field, when an Item has one of that name.
  std::optional<std::string>* Field(std::string_view name) {
    if (name == "Find") return &find;
    if (name == "Replace") return &replace;
    if (name == "Checked") return &checked;
    if (name == "xPath") return &xPath;
    return nullptr;
  }
};

// What a child of List is to a list.
enum class ListChild { kItem, kIgnoreCase, kEncoding, kCondition, kOther };

// The values of a list file as its root's children come, whoever reads them.
struct ListValues {
  explicit ListValues(ReplaceList& into) : list(into) {}

  ReplaceList& list;
  std::optional<bool> ignoreCase;        // the first IgnoreCase's value
  std::optional<TextEncoding> encoding;  // the first Encoding's value
  std::array<std::optional<std::string>, 4> conditions;
  bool isList = false;
  bool firstItemSeen = false;
  bool firstItemLoaded = false;

  // What a child of the root so named is, and for a condition its number.
  static ListChild ChildNamed(std::string_view name, size_t& condition) {
    if (name == "Item") return ListChild::kItem;
    if (name == "IgnoreCase") return ListChild::kIgnoreCase;
    if (name == "Encoding") return ListChild::kEncoding;
    for (condition = 0; condition < std::size(kConditionNames); ++condition) {
      if (name == kConditionNames[condition]) return ListChild::kCondition;
    }
    return ListChild::kOther;
  }
  // Whether the text of a child of this kind counts: only the first of a name does.
  bool Wants(ListChild child, size_t condition) const {
    switch (child) {
      case ListChild::kIgnoreCase:
        return !ignoreCase;
      case ListChild::kEncoding:
        return !encoding;
      case ListChild::kCondition:
        return !conditions[condition];
      default:
        return false;
    }
  }
  // The text (UTF-8) of a child that Wants(). Throws Error for an IgnoreCase without a Boolean.
  void Take(ListChild child, size_t condition, std::string text) {
    if (child == ListChild::kIgnoreCase) ignoreCase = ParseBoolean(FromUtf8(text));
    if (child == ListChild::kEncoding) encoding = ParseEncoding(text);
    if (child == ListChild::kCondition) conditions[condition] = std::move(text);
  }
  // Adds the rule of an Item, when it has one.
  void AddItem(ItemTexts&& item) {
    const bool loaded = item.find && item.replace;
    if (loaded) {
      list.Rules.push_back({.Find = std::move(*item.find),
                            .Replace = std::move(*item.replace),
                            .XPath = std::move(item.xPath).value_or(""),
                            .Checked = item.checked && *item.checked != "0"});
    }
    if (!std::exchange(firstItemSeen, true)) firstItemLoaded = loaded;
  }

  // Puts what was read into the list.
  void Finish(bool& firstLoaded, bool& damaged) {
    damaged = !isList;
    list.IgnoreCase = ignoreCase.value_or(true);
    list.Encoding = encoding.value_or(TextEncoding::Windows1251);
    const auto texts = ConditionTexts(list.Conditions);
    for (size_t i = 0; i < texts.size(); ++i)
      *texts[i] = WithCrLfLineBreaks(conditions[i].value_or(""));
    list.Conditions.DeriveConditionFlags();
    firstLoaded = firstItemLoaded;
  }
};

std::optional<std::string> Utf8TextIfAny(XmlNode element) {
  return element ? std::optional(element.Text()) : std::nullopt;
}

ItemTexts ItemTextsOf(XmlNode item) {
  return {.find = Utf8TextIfAny(item.FirstChildElement("Find")),
          .replace = Utf8TextIfAny(item.FirstChildElement("Replace")),
          .checked = Utf8TextIfAny(item.FirstChildElement("Checked")),
          .xPath = Utf8TextIfAny(item.FirstChildElement("xPath"))};
}

// Gives `values` the children of a list's root element that the parser shows one by one.
void VisitParsed(ListValues& values, XmlNode node) {
  if (node.GetKind() != XmlNode::Kind::Element) return;
  if (node.Parent().GetKind() == XmlNode::Kind::Document) {  // the root, before its content
    values.isList = node.Name() == "List";
    return;
  }
  if (!values.isList) return;
  size_t condition = 0;
  const ListChild child = ListValues::ChildNamed(node.Name(), condition);
  if (child == ListChild::kItem) {
    values.AddItem(ItemTextsOf(node));
  } else if (values.Wants(child, condition)) {
    values.Take(child, condition, Utf8TextOf(node));
  }
}

// Gathers the values of a list from a scan of plain XML: the text of each element that counts,
// with the text of every element inside it.
class PlainListReader final : public PlainContentReader {
 public:
  explicit PlainListReader(ListValues& values) : values_(values) {}

  bool Failed() const { return failed_; }

  void StartElement(std::span<const PlainElement> open) override {
    if (text_ != nullptr) return;  // inside a text that counts, an element only adds its text
    const std::string_view name = open.back().name;
    if (open.size() == 1) {
      values_.isList = name == "List";
    } else if (!values_.isList) {
      return;
    } else if (open.size() == 2) {
      child_ = ListValues::ChildNamed(name, condition_);
      if (child_ == ListChild::kItem) {
        item_ = {};
      } else if (values_.Wants(child_, condition_)) {
        value_.clear();
        Gather(value_, open.size());
      }
    } else if (open.size() == 3 && child_ == ListChild::kItem) {
      std::optional<std::string>* field = item_.Field(name);
      if (field != nullptr && !*field) Gather(field->emplace(), open.size());
    }
  }

  void Text(std::string_view source, bool cdata) override {
    if (text_ == nullptr || failed_) return;
    failed_ = !(cdata ? DecodeCData(source, *text_) : DecodeMarkedTextInto(source, false, *text_));
  }

  void EndElement(std::span<const PlainElement> open) override {
    if (open.size() == textDepth_) {
      text_ = nullptr;
      textDepth_ = 0;
    }
    if (open.size() != 2 || !values_.isList) return;
    if (child_ == ListChild::kItem) {
      values_.AddItem(std::move(item_));
    } else if (values_.Wants(child_, condition_)) {
      values_.Take(child_, condition_, std::move(value_));
    }
  }

 private:
  void Gather(std::string& text, size_t depth) {
    text_ = &text;
    textDepth_ = depth;
  }

  ListValues& values_;
  ListChild child_ = ListChild::kOther;  // of the child of the root at hand
  size_t condition_ = 0;
  ItemTexts item_;
  std::string value_;
  std::string* text_ = nullptr;  // where the text of the element that counts goes
  size_t textDepth_ = 0;         // its depth, the root's being 1
  bool failed_ = false;
};

// Whether a list's bytes hold Windows-1251 that libxml2 reads as the program's code page does: it
// declares that encoding as the program writes it, and holds no byte 0x98, which the code page
// keeps as U+0098 while converters differ on it (ICU's keeps it, glibc's iconv refuses it).
bool IsOwnCodePage(std::string_view bytes) {
  return bytes.starts_with(kListDeclaration) && bytes.find('\x98') == std::string_view::npos;
}

// How many "<Item" the bytes hold: no more items than that. Counted without a branch, so that
// the compiler compares many bytes at a time.
size_t ItemTagCount(std::string_view bytes) {
  size_t count = 0;
  for (size_t i = 0; i + 5 <= bytes.size(); ++i) {
    count += static_cast<size_t>((bytes[i] == '<') & (bytes[i + 1] == 'I') &
                                 (bytes[i + 2] == 't') & (bytes[i + 3] == 'e') &
                                 (bytes[i + 4] == 'm'));
  }
  return count;
}

// Loads a list of plain XML in the program's code page straight from its bytes, the way the
// parser would load it. Returns false, with the list's rules unspecified, for any other file and
// for a value that does not load (which the whole document then reports).
bool LoadPlain(ReplaceList& list, std::string_view bytes, bool& firstItemLoaded, bool& damaged) {
  if (!IsOwnCodePage(bytes)) return false;
  // Room for the rules of a long list made once spares moving them all, again and again, into
  // more and more new memory as they come.
  list.Rules.reserve(ItemTagCount(bytes));
  PreferLargePages(list.Rules.data(), list.Rules.capacity() * sizeof(ReplaceRule));
  ListValues values(list);
  PlainListReader reader(values);
  try {
    if (!ReadPlainXml(bytes, reader) || reader.Failed()) return false;
  } catch (const Error&) {
    return false;
  }
  values.Finish(firstItemLoaded, damaged);
  return true;
}

// Loads a well-formed list without a document type child by child, so that a list of a million
// rules never stands in memory as a whole tree; a root other than List sets `damaged`. Returns
// false, with the list's rules unspecified, for any other file and for a value that does not load
// (which the whole document then reports).
bool LoadInPieces(ReplaceList& list, std::string_view bytes, bool& firstItemLoaded,
                  bool& damaged) {
  ListValues values(list);
  if (!XmlDocument::ReadInPieces(bytes, [&](XmlNode node) { VisitParsed(values, node); }))
    return false;
  values.Finish(firstItemLoaded, damaged);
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
  ListValues values(list);
  for (XmlNode item : root.ChildElements("Item")) values.AddItem(ItemTextsOf(item));
  return values.firstItemLoaded;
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

ListBytesLoad LoadReplaceListBytes(ReplaceList& list, std::string_view bytes,
                                   ListParsing parsing) {
  ListBytesLoad load;
  list.Rules.clear();
  load.readPlain = parsing == ListParsing::kPlainWhereItCan &&
                   LoadPlain(list, bytes, load.firstItemLoaded, load.damaged);
  if (load.readPlain) return load;
  list.Rules.clear();
  if (!LoadInPieces(list, bytes, load.firstItemLoaded, load.damaged)) {
    list.Rules.clear();
    load.firstItemLoaded = LoadWhole(list, bytes, load.damaged);
  }
  return load;
}

ListLoad LoadReplaceList(ReplaceList& list, const std::string& path, bool* firstItemLoaded) {
  ListLoad load;
  if (!IsExistingFile(path)) return load;
  load.found = true;
  // A file that cannot be read is no empty list: its rules may be fine once it can be read.
  const std::string bytes = ReadWholeFile(path);
  const ListBytesLoad read = LoadReplaceListBytes(list, bytes, ListParsing::kPlainWhereItCan);
  load.damaged = read.damaged;
  if (firstItemLoaded) *firstItemLoaded = read.firstItemLoaded;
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
