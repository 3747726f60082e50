/*
 * Checks how a replace list is kept as an XML file. A list goes out through SaveReplaceList, or a
 * file is written by hand, and LoadReplaceList reads it back; the tests then compare rules,
 * conditions and flags, or the stored bytes. Many loads start from a list that holds other values,
 * so that a part the load fails to set shows up. A load can end in ways that callers must tell
 * apart: no file, a list that may be marked damaged, or an exception. ParseBoolean, whose rules
 * also govern IgnoreCase, is tested directly as well.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "storage/ReplaceListFile.h"
#include "storage/XmlDocument.h"
#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

// Saved files must begin with exactly these bytes; the length also tells a later test where the
// declaration ends.
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="windows-1251"?>)";

ReplaceRule Rule(std::string find, std::string replace, bool checked, std::string xpath = "") {
  // The struct has the XPath before the flag, while this helper takes it last so that it can
  // default to empty.
  return ReplaceRule{std::move(find), std::move(replace), std::move(xpath), checked};
}

// A list with something in every part, so that a load has something to replace.
ReplaceList FilledList() {
  ReplaceList list;
  list.Rules = {Rule("old", "new", true, "//x"), Rule("left", "over", false)};
  // An empty list has true here, so a load that resets the list is visible in this field too.
  list.IgnoreCase = false;
  list.Conditions.ReplaceIfContains = "must";
  list.Conditions.DontReplaceIfAbsent = "never";
  list.Conditions.DeriveConditionFlags();
  return list;
}

// The names of an element's child elements, in document order.
std::vector<std::string> ChildNames(XmlNode element) {
  std::vector<std::string> names;
  for (XmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
    if (child.GetKind() == XmlNode::Kind::Element) names.push_back(child.Name());
  }
  return names;
}

std::vector<std::string> Names(std::initializer_list<const char*> names) {
  // A braced list cannot be passed to EXPECT_EQ directly, because its argument types are deduced;
  // this gives the list a type.
  return std::vector<std::string>(names.begin(), names.end());
}

// A list file with the given elements inside List.
std::string ListWith(std::string_view body) {
  return std::string(kDeclaration) + "<List xml:space=\"preserve\">" + std::string(body) +
         "</List>";
}

// --- Saving and loading back ------------------------------------------------------------------

TEST(ReplaceListFile, SaveThenLoadGivesTheSameList) {
  for (const bool ignoreCase : {true, false}) {
    SCOPED_TRACE(ignoreCase ? "ignore case" : "match case");
    ReplaceList saved;
    saved.IgnoreCase = ignoreCase;
    saved.Rules = {
        Rule("abc", "def", true),
        Rule("  leading", "trailing  ", false),
        Rule("one[nw]two", "[NW]three[nw]", true),
        Rule(ToUtf8("\xC0\xE1\xE2"), ToUtf8("\xE0\xE1\xE2\xB8\xA8\xB9"), true),
        Rule("a & <b> > c", "&amp; &lt;", false, "//p[@class='x' and . != \"&<>\"]"),
        Rule("", "", false),
        Rule("\ttab", ToUtf8("\x98\xFF\x80"), true, "/html/body//text()"),
        Rule(" ", "  ", true, "//Item/@Name"),
    };
    // Flags that disagree with the texts: loading derives them from the texts alone.
    saved.Conditions.ReplaceIfContains = "first line\r\nsecond line\r\n";
    // Here the text is filled and its flag is off; the next line does the reverse, with
    // ReplaceIfAbsent empty and its flag on. Flags carried over from the saved list would
    // therefore differ from the expected ones in both directions.
    saved.Conditions.ReplaceIfContainsOn = false;
    saved.Conditions.ReplaceIfAbsentOn = true;
    saved.Conditions.DontReplaceIfContains = ToUtf8("  \xC0\xC1  ");
    saved.Conditions.DontReplaceIfAbsent = "\r\n\r\nx\r\n";
    saved.Conditions.DontReplaceOn = false;

    TempDir dir;
    SaveReplaceList(saved, dir / "rules.lst");
    ReplaceList loaded = FilledList();
    // Starts from the opposite value, so equality afterwards can only come from the file.
    loaded.IgnoreCase = !ignoreCase;
    ASSERT_TRUE(LoadReplaceList(loaded, dir / "rules.lst"));

    EXPECT_EQ(loaded.Rules, saved.Rules);
    EXPECT_EQ(loaded.IgnoreCase, ignoreCase);
    ReplaceConditions expected = saved.Conditions;
    // A text's own flag is on when the text is not empty, and ReplaceOn needs just one of its two
    // texts: ReplaceIfAbsent is empty, yet ReplaceIfContains alone turns ReplaceOn on.
    expected.ReplaceIfContainsOn = true;
    expected.ReplaceIfAbsentOn = false;
    expected.ReplaceOn = true;
    expected.DontReplaceIfContainsOn = true;
    expected.DontReplaceIfAbsentOn = true;
    expected.DontReplaceOn = true;
    EXPECT_EQ(loaded.Conditions, expected);
  }
}

TEST(ReplaceListFile, ControlCharacterInARuleDoesNotLoseTheList) {
  // XML cannot hold these characters; they are stored as "?" so that the list still loads.
  const struct {
    // Tab is the one control character in this table that XML allows, so it alone passes
    // unchanged. The text with a NUL is built with its length, since a plain literal would end at
    // the NUL.
    std::string text;
    std::string stored;
  } cases[] = {{"a\x01z", "a?z"}, {"\x1B[0m", "?[0m"}, {"page\x0C", "page?"},
               {std::string("a\0b", 3), "a?b"}, {"tab\tkept", "tab\tkept"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ReplaceList saved;
    saved.Rules = {Rule(c.text, "r", true), Rule("x", "y", true)};
    saved.Conditions.ReplaceIfContains = c.text;
    TempDir dir;
    SaveReplaceList(saved, dir / "rules.lst");
    ReplaceList loaded;
    ASSERT_TRUE(LoadReplaceList(loaded, dir / "rules.lst"));
    ASSERT_EQ(loaded.Rules.size(), 2u);
    EXPECT_EQ(loaded.Rules[0].Find, c.stored);
    // The rule after the altered one must be intact: a forbidden character in the file would make
    // the parser reject the document as a whole, not just the rule that holds it.
    EXPECT_EQ(loaded.Rules[1], saved.Rules[1]);
    EXPECT_EQ(loaded.Conditions.ReplaceIfContains, c.stored);
  }
}

TEST(ReplaceListFile, SavedFileIsWindows1251WithTheElementsInOrder) {
  ReplaceList list;
  list.IgnoreCase = false;
  list.Rules = {Rule(ToUtf8("\xC0\xE1\xE2"), "&<>", true, "//a"), Rule("x", "y", false)};
  list.Conditions.ReplaceIfAbsent = ToUtf8("\xDF");
  TempDir dir;
  SaveReplaceList(list, dir / "rules.lst");

  const std::string bytes = ReadFile(dir / "rules.lst");
  EXPECT_EQ(bytes.substr(0, kDeclaration.size()), kDeclaration);
  EXPECT_NE(bytes.find("<List xml:space=\"preserve\">"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\xC0\xE1\xE2"), std::string::npos) << "Cyrillic bytes written raw";
  EXPECT_NE(bytes.find("\xDF"), std::string::npos);
  // ToUtf8 turns the code-page byte C0 into the pair D0 90. Finding that pair would mean the text
  // was written without being converted back.
  EXPECT_EQ(bytes.find("\xD0\x90"), std::string::npos) << "no UTF-8 in the file";
  EXPECT_NE(bytes.find("&amp;&lt;&gt;"), std::string::npos);

  const XmlDocument document = XmlDocument::FromBytes(bytes);
  const XmlNode root = document.Root();
  ASSERT_TRUE(root);
  EXPECT_EQ(root.Name(), "List");
  EXPECT_EQ(ChildNames(root),
            Names({"IgnoreCase", "ReplaceIfContains", "ReplaceIfAbsent", "DontReplaceIfContains",
                   "DontReplaceIfAbsent", "Item", "Item"}));
  EXPECT_EQ(root.FirstChildElement("IgnoreCase").Text(), "False");
  const std::vector<XmlNode> items = root.ChildElements("Item");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(ChildNames(items[0]), Names({"Find", "Replace", "Checked", "xPath"}));
  // The file holds the three bytes C0 E1 E2, while the parsed document gives the same letters as
  // six bytes of UTF-8.
  EXPECT_EQ(items[0].FirstChildElement("Find").Text(), "\xD0\x90\xD0\xB1\xD0\xB2");  // UTF-8
  EXPECT_EQ(items[0].FirstChildElement("Replace").Text(), "&<>");
  EXPECT_EQ(items[0].FirstChildElement("Checked").Text(), "1");
  EXPECT_EQ(items[0].FirstChildElement("xPath").Text(), "//a");
  EXPECT_EQ(items[1].FirstChildElement("Checked").Text(), "0");
  EXPECT_EQ(items[1].FirstChildElement("xPath").Text(), "");
}

TEST(ReplaceListFile, EmptyListSavesFiveLeadingElementsAndNoItem) {
  TempDir dir;
  SaveReplaceList(ReplaceList{}, dir / "empty.lst");
  const XmlDocument document = XmlDocument::FromBytes(ReadFile(dir / "empty.lst"));
  ASSERT_TRUE(document.Root());
  EXPECT_EQ(ChildNames(document.Root()),
            Names({"IgnoreCase", "ReplaceIfContains", "ReplaceIfAbsent", "DontReplaceIfContains",
                   "DontReplaceIfAbsent"}));
  EXPECT_EQ(document.Root().FirstChildElement("IgnoreCase").Text(), "True");

  // Loading replaces and does not merge: the old rules, the false IgnoreCase and the old
  // conditions must all give way to what the empty list has.
  ReplaceList loaded = FilledList();
  ASSERT_TRUE(LoadReplaceList(loaded, dir / "empty.lst"));
  EXPECT_TRUE(loaded.Rules.empty());
  EXPECT_TRUE(loaded.IgnoreCase);
  EXPECT_EQ(loaded.Conditions, ReplaceConditions{});
}

TEST(ReplaceListFile, SaveReplacesAnExistingFile) {
  TempDir dir;
  // The old file is far longer than the new one. A save that only wrote over its beginning would
  // leave a tail of x, and the rules would not load back.
  WriteFile(dir / "rules.lst", std::string(10000, 'x'));
  ReplaceList list;
  list.Rules = {Rule("a", "b", true)};
  SaveReplaceList(list, dir / "rules.lst");
  ReplaceList loaded;
  ASSERT_TRUE(LoadReplaceList(loaded, dir / "rules.lst"));
  EXPECT_EQ(loaded.Rules, list.Rules);
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// SaveReplaceList says nothing; WriteReplaceList names the file and the reason.
TEST(ReplaceListFile, SaveThatCannotWriteReportsNothing) {
  TempDir dir;
  ReplaceList list;
  list.Rules = {Rule("a", "b", true)};
  // A folder under the target name makes the write fail even for root, whom permission bits would
  // not stop.
  ASSERT_EQ(mkdir((dir / "taken.lst").c_str(), 0755), 0);
  const struct {
    const char* name;
    std::string path;
    const char* reason;
  } cases[] = {
      {"missing folder", dir / "missing/rules.lst", "No such file or directory"},
      {"a folder in the way", dir / "taken.lst", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(SaveReplaceList(list, c.path));
    try {
      WriteReplaceList(list, c.path);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr("'" + c.path + "': " + c.reason));
    }
    // Checked after both calls, so a failed save may leave neither a partial file nor a newly made
    // "missing" folder behind.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"taken.lst"});
  }
}

TEST(ReplaceListFile, SaveIntoReadOnlyFolderReportsNothing) {
  TempDir dir;
  ReplaceList list;
  list.Rules = {Rule("a", "b", true)};
  ASSERT_EQ(mkdir((dir / "locked").c_str(), 0755), 0);
  WriteFile(dir / "locked/rules.lst", "old");
  // Without write permission on the folder no file can be created or renamed in it, though the old
  // file can still be read.
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
  // Lets the unprivileged child pass through the outer folder, so that the inner one is what stops
  // the save.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  // Root may write into any folder: the save runs in a child as an unprivileged user.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once setuid has given up root, the process may no longer change its
    // group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    // Confirms that the folder really refuses writes to this user; otherwise the save could simply
    // succeed and the test would say nothing about a failed one.
    if (access((dir / "locked").c_str(), W_OK) == 0) _exit(3);
    try {
      SaveReplaceList(list, dir / "locked/rules.lst");
    } catch (...) {
      _exit(1);
    }
    // _exit ends the child without running the destructors and exit handlers it copied from the
    // test process, which are the parent's to run.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, so a child killed by a signal has to be
  // caught first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // 1: it threw; 2, 3: no unprivileged user to be had
  EXPECT_EQ(ReadFile(dir / "locked/rules.lst"), "old");
  EXPECT_EQ(ListFolder(dir / "locked"), std::vector<std::string>{"rules.lst"});
}

// --- Boolean values ---------------------------------------------------------------------------

TEST(ParseBoolean, AcceptsNumbersAndTrueOrFalse) {
  // A number counts as true when it is not zero, without rounding: 0.01 is true and 0e5 is false.
  // Blanks around a number are accepted, while the rejected texts further down include " true", so
  // the words get no such allowance.
  const struct {
    const char* text;
    bool value;
  } cases[] = {
      {"true", true}, {"TRUE", true},   {"True", true},   {"tRuE", true}, {"1", true},
      {"-3", true},   {" 2.5 ", true},  {"1e3", true},    {"+7", true},   {"0.01", true},
      {"0", false},   {"false", false}, {"FALSE", false}, {"0.0", false}, {"-0", false},
      {" 0 ", false}, {"0e5", false},   {"00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(ParseBoolean(c.text), c.value);
  }
}

TEST(ParseBoolean, RejectsAnythingElseNamingTheText) {
  // The number must be decimal and use up the text: "1e" lacks its exponent and "e3" its leading
  // digits, "0x1" and "1 2" have something left over after a valid start, and "1,5" has a comma
  // where a point is needed.
  for (const char* text : {"yes", "", "1,5", "tru", "truee", " true", "no", "1e", "e3", ".", "-",
                           "0x1", "1 2", "\xC4\xC0"}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    try {
      ParseBoolean(text);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      // The text is quoted unaltered, even the two bytes that are no valid UTF-8.
      EXPECT_EQ(std::string(error.what()),
                "'" + std::string(text) + "' is not a valid boolean value");
    }
  }
}

// --- Loading ----------------------------------------------------------------------------------

TEST(ReplaceListFile, CheckedIsOnUnlessItsTextIsZero) {
  // The text is compared with "0" exactly and not read as a boolean: "false" and " 0" both leave
  // the rule on. Only an absent element or an exact "0" turns it off, and of two elements the
  // first counts.
  const struct {
    const char* checkedElement;
    bool checked;
  } cases[] = {
      {"<Checked>0</Checked>", false},
      {"<Checked>1</Checked>", true},
      {"<Checked></Checked>", true},
      {"<Checked/>", true},
      {"<Checked>false</Checked>", true},
      {"<Checked> 0</Checked>", true},
      {"", false},
      {"<Checked>0</Checked><Checked>1</Checked>", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.checkedElement);
    WriteFile(dir / "rules.lst", ListWith(std::string("<Item><Find>f</Find><Replace>r</Replace>") +
                                          c.checkedElement + "</Item>"));
    ReplaceList list;
    ASSERT_TRUE(LoadReplaceList(list, dir / "rules.lst"));
    ASSERT_EQ(list.Rules.size(), 1u);
    EXPECT_EQ(list.Rules[0].Checked, c.checked);
  }
}

TEST(ReplaceListFile, LoadTakesOnlyCompleteDirectItems) {
  TempDir dir;
  // An Item becomes a rule only with both a Find and a Replace among its own children. Of repeated
  // children the first counts, which gives "first", an empty Replace and "//b". Unknown names are
  // passed over, and names are case-sensitive, so XPath leaves the rule's path empty.
  WriteFile(dir / "rules.lst",
            ListWith("<IgnoreCase>True</IgnoreCase>"
                     "<Item><Replace>no find</Replace><Checked>1</Checked></Item>"
                     "<Item><Find>plain</Find><Replace>rule</Replace><Checked>1</Checked></Item>"
                     "<Item><Find>no replace</Find><Checked>1</Checked><xPath>//a</xPath></Item>"
                     "<Other><Item><Find>nested</Find><Replace>x</Replace></Item></Other>"
                     "<Item><Unknown>u</Unknown><Find>first</Find><Find>second</Find>"
                     "<Replace></Replace><Replace>later</Replace><Checked>0</Checked>"
                     "<xPath>//b</xPath><xPath>//c</xPath></Item>"
                     "<Item><Find/><Replace/><XPath>//wrong-case</XPath></Item>"));
  ReplaceList list = FilledList();
  // Preset to true, so the false has to be written by the load; the second load below starts from
  // that false and must turn it back. The flag concerns the first Item in the file, not the first
  // rule that loads.
  bool firstItemLoaded = true;
  ASSERT_TRUE(LoadReplaceList(list, dir / "rules.lst", &firstItemLoaded));
  EXPECT_EQ(list.Rules,
            (std::vector<ReplaceRule>{Rule("plain", "rule", true), Rule("first", "", false, "//b"),
                                      Rule("", "", false)}));
  EXPECT_FALSE(firstItemLoaded);  // the first Item had no Find

  WriteFile(dir / "rules.lst", ListWith("<Item><Find>a</Find><Replace>b</Replace></Item>"));
  ASSERT_TRUE(LoadReplaceList(list, dir / "rules.lst", &firstItemLoaded));
  EXPECT_TRUE(firstItemLoaded);
}

TEST(ReplaceListFile, IgnoreCaseValues) {
  // Unlike Checked, this value follows the boolean rules, so -3 is true and 0 is false; without
  // the element the list ignores case.
  const struct {
    const char* element;
    bool ignoreCase;
  } cases[] = {
      {"", true},
      {"<IgnoreCase>False</IgnoreCase>", false},
      {"<IgnoreCase>fAlSe</IgnoreCase>", false},
      {"<IgnoreCase>0</IgnoreCase>", false},
      {"<IgnoreCase>TRUE</IgnoreCase>", true},
      {"<IgnoreCase>-3</IgnoreCase>", true},
      {"<IgnoreCase>False</IgnoreCase><IgnoreCase>True</IgnoreCase>", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    WriteFile(dir / "rules.lst", ListWith(c.element));
    ReplaceList list;
    list.IgnoreCase = !c.ignoreCase;
    ASSERT_TRUE(LoadReplaceList(list, dir / "rules.lst"));
    EXPECT_EQ(list.IgnoreCase, c.ignoreCase);
  }
}

TEST(ReplaceListFile, NoFileReturnsFalseAndChangesNothing) {
  TempDir dir;
  // An entry that exists but is a folder must count as no file, not as a damaged list.
  ASSERT_EQ(mkdir((dir / "folder.lst").c_str(), 0755), 0);
  for (const char* name : {"missing.lst", "folder.lst"}) {
    SCOPED_TRACE(name);
    ReplaceList list = FilledList();
    EXPECT_FALSE(LoadReplaceList(list, dir / name));
    const ReplaceList unchanged = FilledList();
    EXPECT_EQ(list.Rules, unchanged.Rules);
    EXPECT_EQ(list.IgnoreCase, unchanged.IgnoreCase);
    EXPECT_EQ(list.Conditions, unchanged.Conditions);
  }
}

TEST(ReplaceListFile, FileThatIsNoListLoadsAsAnEmptyList) {
  // The settings case is well-formed and holds a complete Item; the name of its root alone
  // disqualifies it.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"malformed", ListWith("<IgnoreCase>False</IgnoreCase><Item><Find>a</Find>")},
      {"empty", ""},
      {"binary", std::string("\x00\x01\xFF\xFE<\x89PNG\r\n\x1A\n\x00\x00", 14)},
      {"settings root",
       "<Settings><IgnoreCase>False</IgnoreCase><ReplaceIfContains>x</ReplaceIfContains>"
       "<Item><Find>a</Find><Replace>b</Replace><Checked>1</Checked></Item></Settings>"},
      {"text", "IgnoreCase False"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "rules.lst", c.bytes);
    ReplaceList list = FilledList();
    const ListLoad load = LoadReplaceList(list, dir / "rules.lst");
    ASSERT_TRUE(load);
    // The load is true because a file was there, and `damaged` tells that its content was no list;
    // a caller that tests only the first would take this for an empty list.
    EXPECT_TRUE(load.damaged);
    EXPECT_TRUE(list.Rules.empty());
    // In the malformed case a valid False stands before the point where the document breaks off.
    // True here means that nothing read before the error is kept.
    EXPECT_TRUE(list.IgnoreCase);
    EXPECT_EQ(list.Conditions, ReplaceConditions{});
  }
  // A list without rules is no damaged one.
  WriteFile(dir / "rules.lst", ListWith(""));
  ReplaceList list = FilledList();
  EXPECT_FALSE(LoadReplaceList(list, dir / "rules.lst").damaged);
}

// A text beyond libxml2's own limit makes it parse the list a second time with the limit lifted:
// every rule still loads once, in order.
TEST(ReplaceListFile, ListParsedAgainForALongTextLoadsEachRuleOnce) {
  // 11 << 20 is 11,534,336 characters, above the 10,000,000 that libxml2 allows for one text by
  // default.
  const std::string longFind(11 << 20, 'a');
  std::string items;
  // "first" is complete before the long text stops the first pass, so rules gathered by then have
  // to be dropped, or it would appear twice.
  for (const std::string& find : {std::string("first"), longFind, std::string("last")})
    items += "<Item><Find>" + find + "</Find><Replace>x</Replace><Checked>1</Checked></Item>";
  TempDir dir;
  WriteFile(dir / "rules.lst", ListWith(items));
  ReplaceList list = FilledList();
  ASSERT_TRUE(LoadReplaceList(list, dir / "rules.lst"));
  ASSERT_EQ(list.Rules.size(), 3u);
  EXPECT_EQ(list.Rules[0].Find, "first");
  EXPECT_EQ(list.Rules[1].Find, longFind);
  EXPECT_EQ(list.Rules[2].Find, "last");
}

TEST(ReplaceListFile, InvalidIgnoreCaseThrowsAfterTheRulesWereRemoved) {
  TempDir dir;
  WriteFile(dir / "rules.lst",
            ListWith("<IgnoreCase>yes</IgnoreCase><ReplaceIfAbsent>other</ReplaceIfAbsent>" +
                     Item("a", "b")));
  ReplaceList list = FilledList();
  try {
    LoadReplaceList(list, dir / "rules.lst");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "'yes' is not a valid boolean value");
  }
  // This is the state a throwing load leaves: the rules are gone, but IgnoreCase and the
  // conditions have their old values, although the file holds a ReplaceIfAbsent. A caller that
  // catches the error is left with a mix of cleared and old parts.
  EXPECT_TRUE(list.Rules.empty());
  EXPECT_FALSE(list.IgnoreCase);
  EXPECT_EQ(list.Conditions, FilledList().Conditions);
}

TEST(ReplaceListFile, ConditionLineBreaksComeBackAsCrLf) {
  // An XML parser turns a raw CR or CR LF into LF, whereas a CR written as &#13; survives, so the
  // load has to bring both forms together. CR followed by LF is one break, but LF followed by CR
  // is two: "a&#10;&#13;b" gives two CR LF pairs.
  const struct {
    const char* stored;
    const char* loaded;
  } cases[] = {
      {"a\nb", "a\r\nb"},           {"a\rb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},         {"a&#13;b", "a\r\nb"},
      {"a&#13;\nb", "a\r\nb"},      {"a&#10;&#13;b", "a\r\n\r\nb"},
      {"\n\na\n", "\r\n\r\na\r\n"}, {" a \r\r b ", " a \r\n\r\n b "},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteFile(dir / "rules.lst",
              ListWith(std::string("<ReplaceIfContains>") + c.stored + "</ReplaceIfContains>" +
                       "<ReplaceIfAbsent/><DontReplaceIfContains>" + c.stored +
                       "</DontReplaceIfContains><DontReplaceIfAbsent></DontReplaceIfAbsent>"));
    ReplaceList list = FilledList();
    ASSERT_TRUE(LoadReplaceList(list, dir / "rules.lst"));
    ReplaceConditions expected;
    expected.ReplaceIfContains = c.loaded;
    expected.DontReplaceIfContains = c.loaded;
    expected.DeriveConditionFlags();
    EXPECT_EQ(list.Conditions, expected);
    EXPECT_TRUE(list.Conditions.ReplaceOn && !list.Conditions.ReplaceIfAbsentOn);
  }
}

TEST(ReplaceListFile, Utf8FileLoadsEveryCharacter) {
  TempDir dir;
  // "Жж" and the euro sign are in the code page, the CJK character and the emoji are not.
  WriteFile(dir / "rules.lst",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><List xml:space=\"preserve\">"
            "<Item><Find>\xD0\x96\xD0\xB6 \xE2\x82\xAC</Find><Replace>\xE4\xB8\xAD!</Replace>"
            "<Checked>1</Checked></Item>"
            "<ReplaceIfContains>\xF0\x9F\x98\x80</ReplaceIfContains></List>");
  ReplaceList list;
  ASSERT_TRUE(LoadReplaceList(list, dir / "rules.lst"));
  EXPECT_EQ(list.Rules, std::vector<ReplaceRule>{
                            Rule("\xD0\x96\xD0\xB6 \xE2\x82\xAC", "\xE4\xB8\xAD!", true)});
  // A detour through the code page would lose this character, so its return shows that texts stay
  // Unicode from the parser to the list.
  EXPECT_EQ(list.Conditions.ReplaceIfContains, "\xF0\x9F\x98\x80");
  EXPECT_TRUE(list.Conditions.ReplaceIfContainsOn);
}

// --- Texts beyond the code page and the files' encoding ----------------------------------------

// The list that the fixture Windows1251.lst holds: every character of the code page from the blank
// on, markup characters, line breaks and the byte 0x98. The fixture is the file this list was
// always saved as.
ReplaceList Windows1251FixtureList() {
  std::string every;
  // The counter is an int because an unsigned char could not exceed 0xFF and the loop would not
  // end. The result has 224 characters.
  for (int byte = 0x20; byte <= 0xFF; ++byte) every += static_cast<char>(byte);
  ReplaceList list;
  list.IgnoreCase = false;
  list.Rules = {
      Rule(ToUtf8(every),
           ToUtf8("\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9\xF2\xE5 & <b> \"q\" 'a'"), true),
      Rule(ToUtf8("[nw]\xB8\xA8\t"), ToUtf8("\x80\x81\x82\x98"), false,
           ToUtf8("//\xE8\xEC\xFF[@a='\xC0']")),
      Rule("ascii", "", true),
  };
  list.Conditions.ReplaceIfContains = ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0");
  list.Conditions.DontReplaceIfAbsent = ToUtf8("\x98\xA0\xB9");
  list.Conditions.DeriveConditionFlags();
  return list;
}

const std::string kWindows1251Fixture =
    std::string(TEXTMASON_SOURCE_DIR) + "/tests/storage/fixtures/Windows1251.lst";

TEST(ReplaceListFile, ListOfCodePageCharactersIsTheFileItAlwaysWas) {
  TempDir dir;
  SaveReplaceList(Windows1251FixtureList(), dir / "rules.lst");
  const std::string fixture = ReadFile(kWindows1251Fixture);
  // Catches an empty fixture here, before the comparison could blame the save for it.
  ASSERT_FALSE(fixture.empty());
  // Compared byte for byte, so a change in element order, escaping or line breaks fails even if
  // the file would still load the same.
  EXPECT_EQ(ReadFile(dir / "rules.lst"), fixture);

  ReplaceList loaded;
  // The fixture itself is loaded, not the copy just saved, so reading is checked independently of
  // writing.
  ASSERT_TRUE(LoadReplaceList(loaded, kWindows1251Fixture));
  const ReplaceList expected = Windows1251FixtureList();
  EXPECT_EQ(loaded.Rules, expected.Rules);
  EXPECT_EQ(loaded.Conditions, expected.Conditions);
  EXPECT_FALSE(loaded.IgnoreCase);
  EXPECT_EQ(loaded.Encoding, TextEncoding::Windows1251);
}

TEST(ReplaceListFile, CharactersBeyondTheCodePageAreCharacterReferences) {
  // References are decimal code points: U+4F60 is 20320. Only characters the code page lacks are
  // written so; in the mixed case U+0416 stays the single byte C6. The literal for sharp s is
  // split because the escape \x9F would otherwise take the following e as another hexadecimal
  // digit.
  const struct {
    const char* name;
    std::string text;       // UTF-8
    std::string reference;  // what the file holds for it
  } cases[] = {
      {"e acute", "caf\xC3\xA9", "caf&#233;"},
      {"sharp s", "Stra\xC3\x9F" "e", "Stra&#223;e"},
      {"rouble sign", "100 \xE2\x82\xBD", "100 &#8381;"},
      {"Greek", "\xCE\xB1\xCE\xB2", "&#945;&#946;"},
      {"Chinese", "\xE4\xBD\xA0\xE5\xA5\xBD", "&#20320;&#22909;"},
      {"emoji", "\xF0\x9F\x98\x80", "&#128512;"},
      {"replacement character", "\xEF\xBF\xBD", "&#65533;"},
      {"mixed with Cyrillic", "\xD0\x96 \xE4\xBD\xA0", "\xC6 &#20320;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReplaceList saved;
    saved.Rules = {Rule(c.text, c.text + "!", true, "//p[.='" + c.text + "']")};
    saved.Conditions.ReplaceIfContains = c.text;
    saved.Conditions.DontReplaceIfAbsent = c.text + "\r\n" + c.text;
    saved.Conditions.DeriveConditionFlags();
    TempDir dir;
    SaveReplaceList(saved, dir / "rules.lst");

    const std::string bytes = ReadFile(dir / "rules.lst");
    EXPECT_EQ(bytes.substr(0, kDeclaration.size()), kDeclaration);
    // The raw bytes are searched because a parsed document would no longer show whether a
    // character was stored as a reference.
    EXPECT_NE(bytes.find("<Find>" + c.reference + "</Find>"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("<Replace>" + c.reference + "!</Replace>"), std::string::npos);
    EXPECT_NE(bytes.find("<ReplaceIfContains>" + c.reference + "</"), std::string::npos);

    ReplaceList loaded;
    ASSERT_TRUE(LoadReplaceList(loaded, dir / "rules.lst"));
    EXPECT_EQ(loaded.Rules, saved.Rules);
    EXPECT_EQ(loaded.Conditions, saved.Conditions);
  }
}

TEST(ReplaceListFile, TextsThatAreNoUnicodeAreStoredAsQuestionMarks) {
  // Texts come from the windows and from list files, always UTF-8; anything else, and the two
  // characters XML cannot hold even as references, must not make the list unloadable.
  const struct {
    // One "?" stands for a whole bad sequence, not for each byte: the cut-off E4 BD, the three
    // bytes of the surrogate and the four beyond the range give one each. Valid neighbours, like
    // the a and z around C0, are kept.
    std::string text;
    std::string stored;
  } cases[] = {{"a\xC0z", "a?z"},
               {"\xE4\xBD", "?"},
               {"\xED\xA0\x80x", "?x"},  // a UTF-16 surrogate
               {"\xEF\xBF\xBE|\xEF\xBF\xBF", "?|?"},
               {"\xF4\x90\x80\x80", "?"}};  // beyond U+10FFFF
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ReplaceList saved;
    saved.Rules = {Rule(c.text, c.text, true, c.text), Rule("x", "y", true)};
    saved.Conditions.ReplaceIfAbsent = c.text;
    TempDir dir;
    SaveReplaceList(saved, dir / "rules.lst");
    ReplaceList loaded;
    ASSERT_TRUE(LoadReplaceList(loaded, dir / "rules.lst"));
    ASSERT_EQ(loaded.Rules.size(), 2u);
    EXPECT_EQ(loaded.Rules[0], Rule(c.stored, c.stored, true, c.stored));
    EXPECT_EQ(loaded.Conditions.ReplaceIfAbsent, c.stored);
  }
}

TEST(ReplaceListFile, EncodingIsStoredOnlyWhenItIsUtf8) {
  for (const TextEncoding encoding : {TextEncoding::Windows1251, TextEncoding::Utf8}) {
    const bool utf8 = encoding == TextEncoding::Utf8;
    SCOPED_TRACE(utf8 ? "utf-8" : "windows-1251");
    ReplaceList saved = FilledList();
    saved.Encoding = encoding;
    TempDir dir;
    SaveReplaceList(saved, dir / "rules.lst");

    const XmlDocument document = XmlDocument::FromBytes(ReadFile(dir / "rules.lst"));
    ASSERT_TRUE(document.Root());
    const std::vector<std::string> names = ChildNames(document.Root());
    // Guards the index below; Encoding, when it is stored, sits directly after IgnoreCase.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[1], utf8 ? "Encoding" : "ReplaceIfContains");
    if (utf8) {
      EXPECT_EQ(document.Root().FirstChildElement("Encoding").Text(), "utf-8");
    }

    ReplaceList loaded;
    loaded.Encoding = utf8 ? TextEncoding::Windows1251 : TextEncoding::Utf8;
    ASSERT_TRUE(LoadReplaceList(loaded, dir / "rules.lst"));
    EXPECT_EQ(loaded.Encoding, encoding);
    EXPECT_EQ(loaded.Rules, saved.Rules);
  }
}

TEST(ReplaceListFile, EncodingValues) {
  // Names are matched without regard to case or to blanks and line breaks around them, but the
  // hyphen counts: "utf8" is unknown and ends up as windows-1251.
  const struct {
    const char* element;  // inside List, before the rules
    TextEncoding encoding;
  } cases[] = {
      {"", TextEncoding::Windows1251},
      {"<Encoding>utf-8</Encoding>", TextEncoding::Utf8},
      {"<Encoding>UTF-8</Encoding>", TextEncoding::Utf8},
      {"<Encoding> Utf-8\n</Encoding>", TextEncoding::Utf8},
      {"<Encoding>windows-1251</Encoding>", TextEncoding::Windows1251},
      {"<Encoding>WINDOWS-1251</Encoding>", TextEncoding::Windows1251},
      // A name this program does not know leaves the list as a list without one.
      {"<Encoding>koi8-r</Encoding>", TextEncoding::Windows1251},
      {"<Encoding>utf8</Encoding>", TextEncoding::Windows1251},
      {"<Encoding/>", TextEncoding::Windows1251},
      // The first one counts, as for IgnoreCase.
      {"<Encoding>utf-8</Encoding><Encoding>windows-1251</Encoding>", TextEncoding::Utf8},
      {"<Encoding>windows-1251</Encoding><Encoding>utf-8</Encoding>", TextEncoding::Windows1251},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    // Each value is loaded by both routes, since they have to agree on duplicates, blanks and
    // unknown names.
    for (const bool wholeDocument : {false, true}) {
      // A document type makes the list load as a whole document rather than in pieces.
      std::string file = ListWith(std::string(c.element) +
                                  "<Item><Find>a</Find><Replace>b</Replace></Item>");
      if (wholeDocument) {
        file.insert(kDeclaration.size(), "<!DOCTYPE List>");
      }
      WriteFile(dir / "rules.lst", file);
      ReplaceList list = FilledList();
      list.Encoding = c.encoding == TextEncoding::Utf8 ? TextEncoding::Windows1251
                                                      : TextEncoding::Utf8;
      ASSERT_TRUE(LoadReplaceList(list, dir / "rules.lst"));
      EXPECT_EQ(list.Encoding, c.encoding) << (wholeDocument ? "whole" : "in pieces");
      EXPECT_EQ(list.Rules, std::vector<ReplaceRule>{Rule("a", "b", false)});
    }
  }
}

// Entities nested `levels` deep, each level using the one below `fan` times; the lowest holds
// `base` characters. The top entity is used in a condition and in a rule.
std::string EntityBomb(int levels, int fan, size_t base, int uses) {
  std::string document =
      "<?xml version=\"1.0\"?><!DOCTYPE List [<!ENTITY e0 \"" + std::string(base, 'x') + "\">";
  // Each level multiplies by `fan`, so the top entity expands to base * fan^levels characters: 2
  // levels, fan 100 and base 10000 make 100 million from a file of about 11 KB. The loop begins at
  // 1 because e0 is declared above.
  for (int level = 1; level <= levels; ++level) {
    document += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int i = 0; i < fan; ++i) document += "&e" + std::to_string(level - 1) + ";";
    document += "\">";
  }
  std::string top;
  for (int i = 0; i < uses; ++i) top += "&e" + std::to_string(levels) + ";";
  return document + "]><List xml:space=\"preserve\"><ReplaceIfContains>" + top +
         "</ReplaceIfContains><Item><Find>" + top + "</Find><Replace>r</Replace></Item></List>";
}

TEST(ReplaceListFile, EntityBombEndsWithAnError) {
  // One 200 KB entity used 20,000 times: small to parse, gigabytes of text when read.
  TempDir dir;
  // With no levels e0 itself is the top entity: 204,800 times 20,000 is over 4 billion characters
  // in the condition alone, from a file below 400 KB.
  WriteFile(dir / "bomb.lst", EntityBomb(0, 0, 200 * 1024, 20000));
  ReplaceList list;
  try {
    LoadReplaceList(list, dir / "bomb.lst");
    ADD_FAILURE() << "no error";
  } catch (const XmlError& error) {
    // An exception of another type would escape and fail the test, and the text must name
    // entities, so not just any parse error passes.
    EXPECT_NE(std::string(error.what()).find("entities"), std::string::npos) << error.what();
  }
}

TEST(ReplaceListFile, NestedEntityBombsAreErrorsNamingTheLimit) {
  const struct {
    int levels;
    int fan;
    size_t base;
  } cases[] = {{9, 10, 3}, {2, 100, 10000}, {3, 30, 5000}, {2, 1000, 100}, {1, 1000, 100000}};
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels of " + std::to_string(c.fan));
    WriteFile(dir / "bomb.lst", EntityBomb(c.levels, c.fan, c.base, 1));
    ReplaceList list;
    try {
      LoadReplaceList(list, dir / "bomb.lst");
      ADD_FAILURE() << "no error";
    } catch (const XmlError& error) {
      // The cases expand to between 100 million and 3 billion characters, and either of two limits
      // may stop them first, so both messages are accepted.
      EXPECT_THAT(error.what(), testing::AnyOf(testing::HasSubstr("limit on entity expansion"),
                                               testing::HasSubstr("entities expand to more than")));
    }
  }
}

TEST(ReplaceListFile, ExternalEntitiesAreNeverLoaded) {
  TempDir dir;
  const std::string secret = dir / "secret.txt";
  WriteFile(secret, "TOPSECRET");
  WriteFile(dir / "secret.dtd", "<!ENTITY s \"TOPSECRET\">");
  // The brackets show that only the entity's content is absent and the text around it stayed; a
  // text dropped altogether would otherwise look the same.
  const std::string rules =
      "<List xml:space=\"preserve\"><ReplaceIfContains>[&s;]</ReplaceIfContains>"
      "<Item><Find>[&s;]</Find><Replace>visible</Replace><Checked>1</Checked>"
      "<xPath>&s;</xPath></Item></List>";
  const struct {
    // In the external DTD case the entity is declared nowhere but in the other file. With that
    // file unread the reference has no declaration, and the document must still load.
    const char* name;
    std::string doctype;
  } cases[] = {
      {"file URL", "<!DOCTYPE List [<!ENTITY s SYSTEM \"file://" + secret + "\">]>"},
      {"plain path", "<!DOCTYPE List [<!ENTITY s SYSTEM \"" + secret + "\">]>"},
      {"relative path", "<!DOCTYPE List [<!ENTITY s SYSTEM \"secret.txt\">]>"},
      {"public id", "<!DOCTYPE List [<!ENTITY s PUBLIC \"-//x//y\" \"" + secret + "\">]>"},
      {"external DTD", "<!DOCTYPE List SYSTEM \"" + dir / "secret.dtd" + "\">"},
      // Were the parameter entity read, its declaration of "s" would come first and win.
      {"parameter entity",
       "<!DOCTYPE List [<!ENTITY % p SYSTEM \"" + dir / "secret.dtd" +
           "\"> %p;<!ENTITY s \"\">]>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "rules.lst", "<?xml version=\"1.0\"?>" + c.doctype + rules);
    ReplaceList list;
    ASSERT_TRUE(LoadReplaceList(list, dir / "rules.lst"));
    // The document itself was read, without the entity's content.
    ASSERT_EQ(list.Rules.size(), 1u);
    EXPECT_EQ(list.Rules[0].Find, "[]");
    EXPECT_EQ(list.Rules[0].Replace, "visible");
    EXPECT_EQ(list.Rules[0].XPath, "");
    EXPECT_EQ(list.Conditions.ReplaceIfContains, "[]");
  }
}

}  // namespace
}  // namespace textmason::test
