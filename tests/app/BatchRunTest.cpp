// The batch run end to end: the real executable on real files in temporary folders.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/app/BatchTestSupport.h"

namespace textmason::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Fills the two condition elements of a list made by ListFile and returns the changed copy. `list`
// must hold both in their empty form, such as "<ReplaceIfContains/>": where one is absent, find()
// gives npos and replace() throws std::out_of_range. The texts go in unescaped, so they must not
// hold XML markup.
std::string WithConditions(std::string list, std::string_view ifContains,
                           std::string_view dontIfContains) {
  const auto put = [&list](std::string_view name, std::string_view text) {
    // The leading "<" matters: the search for "<ReplaceIfContains/>" cannot hit the tail of
    // "<DontReplaceIfContains/>", so the two calls below may come in either order.
    const std::string empty = "<" + std::string(name) + "/>";
    list.replace(
        list.find(empty), empty.size(),
        "<" + std::string(name) + ">" + std::string(text) + "</" + std::string(name) + ">");
  };
  put("ReplaceIfContains", ifContains);
  put("DontReplaceIfContains", dontIfContains);
  return list;
}

// Writes into `dir` the file "a.txt" holding `text`, a file list naming it and `replaceList` as
// "rules.lst", for a batch run of one file.
void WriteOneFileRun(const TempDir& dir, std::string_view text, std::string_view replaceList) {
  WriteFile(dir / "a.txt", text);
  // The list holds the path of "a.txt" inside `dir`, not the bare name, so it does not depend on
  // the folder the line is resolved against.
  WriteFile(dir / "files.txt", dir / "a.txt");
  WriteFile(dir / "rules.lst", replaceList);
}

// An open descriptor that is closed at the end of a test.
struct Descriptor {
  // -1 stands for no open descriptor, and the destructor then does nothing. Pass this struct by
  // reference, since a copy would close the same number a second time.
  int fd = -1;
  ~Descriptor() {
    // Closing the descriptor also releases a lock taken through it, so the object's scope decides
    // how long a file stays locked.
    if (fd >= 0) close(fd);
  }
};

// --- Command line -------------------------------------------------------------------------------

TEST(BatchRun, RelativeArgumentsAreLookedUpBesideTheExecutable) {
  TempDir bin;
  TempDir work;
  // The executable alone in a folder of its own.
  fs::copy_file(TextmasonExecutable(), bin / "textmason");
  WriteFile(bin / "a.txt", "abc");
  WriteFile(bin / "files.txt", "a.txt");
  // The two rule lists differ so that the result tells which was used: this one turns "abc" into
  // "aBc", the one in the working directory would give "Xbc".
  WriteFile(bin / "rules.lst", ListFile(Item("b", "B")));
  ASSERT_EQ(mkdir((bin / "lists").c_str(), 0755), 0);
  // This list names "a.txt" just as the one in `bin` does, but here the name must lead to
  // "lists/a.txt".
  WriteFile(bin / "lists/files.txt", "a.txt");
  WriteFile(bin / "lists/a.txt", "abc");
  // The same names in the working directory must not be used.
  WriteFile(work / "a.txt", "abc");
  WriteFile(work / "files.txt", work / "a.txt");
  WriteFile(work / "rules.lst", ListFile(Item("a", "X")));

  // Both arguments are bare names that exist in both folders, and the working directory is `work`,
  // so a lookup there would succeed and change the wrong file.
  ExpectSilentSuccess(RunCommand(bin / "textmason", {"files.txt", "rules.lst"}, work.Path()));
  EXPECT_EQ(ReadFile(bin / "a.txt"), "aBc");
  EXPECT_EQ(ReadFile(work / "a.txt"), "abc");

  // A relative file list names its lines relative to its own folder.
  ExpectSilentSuccess(
      RunCommand(bin / "textmason", {"lists/files.txt", "rules.lst"}, work.Path()));
  EXPECT_EQ(ReadFile(bin / "lists/a.txt"), "aBc");
  EXPECT_EQ(ReadFile(bin / "a.txt"), "aBc");
  EXPECT_EQ(ReadFile(work / "a.txt"), "abc");
  EXPECT_EQ(LeftoverFiles(bin.Path()), std::vector<std::string>{});
}

TEST(BatchRun, MissingFileOnTheCommandLineEndsQuietly) {
  TempDir dir;
  WriteFile(dir / "a.txt", "abc");
  // The content alone cannot tell an untouched file from one rewritten with the same bytes. Making
  // the file old before the run lets WasRewritten tell them apart afterwards.
  MakeOld(dir / "a.txt");
  WriteFile(dir / "files.txt", dir / "a.txt");
  WriteFile(dir / "rules.lst", ListFile(Item("a", "X")));
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  // In each case at least one argument cannot be read as a file. The last case passes names that
  // do exist in the working directory `dir`, but relative arguments are looked up beside the
  // executable, so they count as missing too.
  const struct {
    const char* name;
    std::string fileList;
    std::string replaceList;
  } cases[] = {
      {"no file list", dir / "missing.txt", dir / "rules.lst"},
      {"no replace list", dir / "files.txt", dir / "missing.lst"},
      {"neither", dir / "missing.txt", dir / "missing.lst"},
      {"folder as file list", dir / "folder", dir / "rules.lst"},
      {"folder as replace list", dir / "files.txt", dir / "folder"},
      {"relative name beside the executable", "files.txt", "rules.lst"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing list is not reported: the run has to succeed without output and leave the listed
    // file alone.
    ExpectSilentSuccess(
        RunCommand(TextmasonExecutable(), {c.fileList, c.replaceList}, dir.Path()));
    EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
    EXPECT_FALSE(WasRewritten(dir / "a.txt"));
  }
}

// The batch run must not pay for loading Qt: the dynamic loader's log of a run lists every library
// loaded, at start and later.
TEST(BatchRun, LoadsNoQt) {
  TempDir dir;
  // The log gets a folder of its own because the loader adds the process number to the output
  // name. The test cannot know that name, so it reads whatever files the folder holds.
  TempDir log;
  WriteFile(dir / "a.txt", "abc");
  WriteFile(dir / "files.txt", dir / "a.txt");
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  // The second argument of RunBatch goes in front of the command in a shell, which is why the path
  // stands in quotes. LD_DEBUG=files makes the loader note each library it opens.
  ExpectSilentSuccess(RunBatch(dir, "LD_DEBUG=files LD_DEBUG_OUTPUT='" + log / "ld" + "'"));
  EXPECT_EQ(ReadFile(dir / "a.txt"), "aBc");
  std::string loaded;
  for (const std::string& name : log.List()) loaded += ReadFile(log / name);
  // This check comes first for a reason: the two after it look for text that must be absent, and
  // an empty or missing log would satisfy them.
  EXPECT_NE(loaded.find("file=libxml2.so"), std::string::npos) << "the log names the libraries";
  EXPECT_EQ(loaded.find("Qt6"), std::string::npos) << loaded;
  // The loader writes "dynamically loaded" for a library opened by dlopen() during the run, so
  // this rules out late loading of any library, not just of Qt.
  EXPECT_EQ(loaded.find("dynamically loaded"), std::string::npos) << loaded;
}

// --- The file list ------------------------------------------------------------------------------

TEST(BatchRun, FileListLinesAreResolvedAgainstTheListsFolder) {
  TempDir dir;
  TempDir elsewhere;
  // The order counts, because mkdir makes one level at a time: "lists" must exist before
  // "lists/sub".
  for (const char* folder : {"lists", "lists/sub", "sub"})
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
  const std::vector<std::string> listed = {dir / "lists/sub/a.txt", dir / "lists/b.txt",
                                           dir / "lists/c.txt", elsewhere / "d.txt",
                                           dir / "lists/e.txt"};
  for (const std::string& path : listed) WriteFile(path, "x");
  WriteFile(dir / "sub/a.txt", "x");  // relative to the working directory: not meant
  // One list mixes the line ends CR LF, lone CR and LF, has empty lines, an absolute path and a
  // last line without an end. It must come out as the five names in `listed`, with "b.txt\rc.txt"
  // read as two of them.
  WriteFile(dir / "lists/files.txt",
            "sub/a.txt\r\n\r\nb.txt\rc.txt\n" + elsewhere / "d.txt" + "\n\ne.txt");
  WriteFile(dir / "rules.lst", ListFile(Item("x", "y")));

  ExpectSilentSuccess(
      RunCommand(TextmasonExecutable(), {dir / "lists/files.txt", dir / "rules.lst"}, dir.Path()));
  for (const std::string& path : listed) EXPECT_EQ(ReadFile(path), "y") << path;
  EXPECT_EQ(ReadFile(dir / "sub/a.txt"), "x");
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(LeftoverFiles(elsewhere.Path()), std::vector<std::string>{});
}

TEST(BatchRun, EachLineOfTheFileListIsOneCorrection) {
  // A file whose name begins with the three bytes of a UTF-8 byte-order mark exists in each case
  // beside the plain "a.txt". It shows whether the mark is dropped from the first line or kept as
  // part of the name: it is kept.
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string fileList;
    // The map has two uses: its keys are the files created with the content "x" before the run,
    // and its values are what they must hold after it. A file that is not listed therefore needs
    // an entry as well, with "x".
    std::map<std::string, std::string> expected;  // every file's content after the run
  } cases[] = {
      {"each once",
       "a.txt\r\nb.txt\r\nc.txt\r\n",
       {{"a.txt", "x!"}, {"b.txt", "x!"}, {"c.txt", "x!"}, {bom + "a.txt", "x"}}},
      {"named twice",
       "a.txt\nb.txt\na.txt",
       {{"a.txt", "x!!"}, {"b.txt", "x!"}, {"c.txt", "x"}, {bom + "a.txt", "x"}}},
      {"empty lines skipped",
       "\n\na.txt\r\n\r\n\r\rc.txt\n\n",
       {{"a.txt", "x!"}, {"b.txt", "x"}, {"c.txt", "x!"}, {bom + "a.txt", "x"}}},
      {"byte-order mark in the first line",
       bom + "a.txt\nb.txt\n",
       {{"a.txt", "x"}, {"b.txt", "x!"}, {"c.txt", "x"}, {bom + "a.txt", "x!"}}},
      {"NUL ends the list",
       "a.txt\nb.txt\0\nc.txt\na.txt"s,
       {{"a.txt", "x!"}, {"b.txt", "x!"}, {"c.txt", "x"}, {bom + "a.txt", "x"}}},
      {"NUL inside a line",
       "a.txt\nb.txt\0c.txt"s,
       {{"a.txt", "x!"}, {"b.txt", "x!"}, {"c.txt", "x"}, {bom + "a.txt", "x"}}},
      {"blanks are part of the name",
       " a.txt\nb.txt \nc.txt",
       {{"a.txt", "x"}, {"b.txt", "x"}, {"c.txt", "x!"}, {bom + "a.txt", "x"}}},
  };
  // The literals with an embedded NUL carry the suffix s, without which the string would end at
  // the NUL and the case would test nothing. In "b.txt\0c.txt" the name before the NUL still
  // counts and the rest is dropped. Names with blanks match no file here, and such lines are
  // passed over silently.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, content] : c.expected) WriteFile(dir / name, "x");
    WriteFile(dir / "files.txt", c.fileList);
    // The replacement contains the text it replaces, so each pass over a file adds one "!". The
    // marks count the passes: a file listed twice goes from "x" to "x!" to "x!!".
    WriteFile(dir / "rules.lst", ListFile(Item("x", "x!")));
    ExpectSilentSuccess(RunBatch(dir));
    for (const auto& [name, content] : c.expected)
      EXPECT_EQ(ReadFile(dir / name), content) << name;
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

// --- The replace list ---------------------------------------------------------------------------

TEST(BatchRun, ListSettingsThatTheRunIgnores) {
  // The bytes C0 C1 C2 and E0 E1 E2 are the same three Cyrillic letters in Windows-1251, as
  // capitals and as small letters. Matching without regard to case must therefore treat both
  // groups alike, as it does the three forms of "abc".
  const std::string text = "abc ABC aBc \xC0\xC1\xC2 \xE0\xE1\xE2 zz";
  const std::string corrected = "x x x y y zz";
  const std::string rules = Item("abc", "x") + Item("\xE0\xE1\xE2", "y");
  // The cases fall into two groups. In the first two, a setting or condition speaks against
  // replacing and the rules still run in full. In the others the list yields no rule to run, so
  // the text stays the same and the run still succeeds silently.
  const struct {
    const char* name;
    std::string replaceList;
    std::string expected;
  } cases[] = {
      {"case-sensitive list", ListFile(rules, "False"), corrected},
      {"conditions that would forbid it",
       WithConditions(ListFile(rules), "not in the text", "abc"), corrected},
      {"no checked rule", ListFile(Item("abc", "x", false) + Item("zz", "y", false)), text},
      {"no rules", ListFile(""), text},
      {"damaged list", ListFile(rules).substr(0, 200), text},
      {"empty list file", "", text},
      {"binary list file", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, text},
      {"settings file", "<Settings><IgnoreCase>False</IgnoreCase>" + rules + "</Settings>", text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteOneFileRun(dir, text, c.replaceList);
    // Needed because most cases expect the very same bytes back: only the age of the file shows
    // that it was written again.
    MakeOld(dir / "a.txt");
    ExpectSilentSuccess(RunBatch(dir));
    EXPECT_EQ(ReadFile(dir / "a.txt"), c.expected);
    EXPECT_TRUE(WasRewritten(dir / "a.txt")) << "rewritten even when nothing changed";
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

// The same rules in lists of several forms: those of plain XML are read straight from their
// bytes, the others by the parser, and every one runs the same.
TEST(BatchRun, ListsOfEveryFormRunTheSameRules) {
  // The pieces match the rules one by one. Capitals and small letters of the Cyrillic pair both
  // become "x&y", "1\r\n2" becomes "3" because "[nw]" in a find stands for the line break, and
  // "a<b" becomes "a>b". "zz" and "q" stay.
  const std::string text = "\xC0\xC1 1\r\n2 zz q a<b \xE0\xE1";
  const std::string corrected = "x&y 3 zz q a>b x&y";
  const std::string declaration = R"(<?xml version="1.0" encoding="windows-1251"?>)";
  // Wraps the items in the same root element each time, so the cases differ just in the head and
  // in how the items are spelled.
  const auto list = [](std::string_view head, std::string_view items) {
    return std::string(head) + "\r\n<List xml:space=\"preserve\"><IgnoreCase>True</IgnoreCase>" +
           std::string(items) + "</List>\r\n";
  };
  // "zz" belongs to an unchecked rule and "q" to an item without a Checked element. Both are in
  // the text, so running either rule would show in the result.
  const std::string asWritten = Item("\xC0\xC1", "x&y") + Item("1[nw]2", "3") +
                                Item("zz", "no", false) + "<Item><Find>q</Find></Item>" +
                                Item("a<b", "a>b");
  // The same rules, spelled so that a plain search through the bytes would miss them. The comment
  // splits a find whose letters are character references, &#91; stands for "[", and the text of
  // the nested element joins its surroundings to give "a>b". An empty Checked element counts as
  // checked, and unknown elements such as Other are passed over.
  const std::string withMarkup =
      "<Item><Find>&#1040;<!-- a comment -->&#x411;</Find><Replace><![CDATA[x&y]]></Replace>"
      "<Checked/></Item>\r\n<Item a='1'><Find>1&#91;nw]2</Find><Replace>3<?pi?></Replace>"
      "<Checked>1</Checked><xPath/></Item><Item><Find>zz</Find><Replace>no</Replace>"
      "<Checked>0</Checked></Item><Item><Find>q</Find></Item><Other>x</Other>"
      "<Item><Find><![CDATA[a<b]]></Find><Replace>a<i>&gt;</i>b</Replace><Checked>1</Checked>"
      "</Item>";
  // The UTF-8 case spells the first rule anew, because its Windows-1251 bytes would not be valid
  // UTF-8. The remaining items are plain ASCII, the same in both encodings, so they are cut out of
  // `asWritten` from the item whose find begins with "1".
  const struct {
    const char* name;
    std::string replaceList;
  } cases[] = {
      {"as the program writes it", list(declaration, asWritten)},
      {"references, sections, comments", list(declaration, withMarkup)},
      {"with a document type", list(declaration + "<!DOCTYPE List>", asWritten)},
      {"in UTF-8", list(R"(<?xml version="1.0" encoding="UTF-8"?>)",
                        "<Item><Find>\xD0\x90\xD0\x91</Find><Replace>x&amp;y</Replace><Checked/>"
                        "</Item>" +
                            asWritten.substr(asWritten.find("<Item><Find>1")))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteOneFileRun(dir, text, c.replaceList);
    ExpectSilentSuccess(RunBatch(dir));
    EXPECT_EQ(ReadFile(dir / "a.txt"), corrected);
  }
}

// A list that names UTF-8 matches its texts as UTF-8: its Windows-1251 file holds "Привет" in the
// code page and "你" as a character reference. Without the element the same list is Windows-1251,
// and a UTF-8 file's Cyrillic stays as it is.
TEST(BatchRun, ListOfUtf8FilesMatchesItsTextsAsUtf8) {
  // Each rule tests something different: the first is ASCII and matches under either encoding, the
  // second needs its letters converted from Windows-1251 to UTF-8, and the third has a character
  // that Windows-1251 cannot hold at all.
  const std::string rules =
      Item("http:", "https:") +
      Item("\xCF\xF0\xE8\xE2\xE5\xF2", "\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9") +
      "<Item><Find>&#20320;</Find><Replace>&#22909;!</Replace><Checked>1</Checked></Item>";
  std::string utf8List = ListFile(rules);
  // The new element goes in front of the empty condition element, which ListFile must have
  // written: insert() throws if find() gives npos.
  utf8List.insert(utf8List.find("<ReplaceIfContains/>"), "<Encoding>utf-8</Encoding>");
  // "\xEF\xBB\xBF" is a byte-order mark, kept as it is.
  const std::string text =
      "\xEF\xBB\xBFhttp://x \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xBD\xA0\n";
  const struct {
    const char* name;
    std::string replaceList;
    std::string expected;
  } cases[] = {
      {"utf-8 list", utf8List,
       "\xEF\xBB\xBFhttps://x \xD0\x97\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD1\x81"
       "\xD1\x82\xD0\xB2\xD1\x83\xD0\xB9 \xE5\xA5\xBD!\n"},
      {"windows-1251 list", ListFile(rules),
       "\xEF\xBB\xBFhttps://x \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
       "\xE4\xBD\xA0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteOneFileRun(dir, text, c.replaceList);
    ExpectSilentSuccess(RunBatch(dir));
    EXPECT_EQ(ReadFile(dir / "a.txt"), c.expected);
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

TEST(BatchRun, InvalidIgnoreCaseEndsTheRunBeforeAnyFile) {
  TempDir dir;
  WriteFile(dir / "a.txt", "abc");
  WriteFile(dir / "b.txt", "abc");
  MakeOld(dir / "a.txt");
  MakeOld(dir / "b.txt");
  WriteFile(dir / "files.txt", "a.txt\nb.txt");
  // The second argument is the value of IgnoreCase. The rule itself is valid and matches both
  // files, so a run that got as far as a file would leave an "X" in it.
  WriteFile(dir / "rules.lst", ListFile(Item("a", "X"), "yes"));
  const RunResult result = RunBatch(dir);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  // The message is compared whole, so a change of its wording or of the prefix has to be made here
  // too.
  EXPECT_EQ(result.err, "textmason: 'yes' is not a valid boolean value\n");
  for (const char* name : {"a.txt", "b.txt"}) {
    EXPECT_EQ(ReadFile(dir / name), "abc");
    EXPECT_FALSE(WasRewritten(dir / name)) << name;
  }
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

TEST(BatchRun, RejectedXPathQueryEndsTheRunBeforeAnyFile) {
  // Two of the queries break off in the middle. "count(//p)" is correct XPath, but it gives a
  // number instead of nodes, and must be refused in the same way.
  for (const char* query : {"//p[", "count(//p)", "//p[@"}) {
    SCOPED_TRACE(query);
    TempDir dir;
    const std::vector<std::string> names = {"first.xml", "second.xml", "plain.txt"};
    for (const std::string& name : names) {
      WriteFile(dir / name, "<r><p>abc</p></r>");
      MakeOld(dir / name);
    }
    // Replaces the content given in the loop, since this file is to be plain text. The write also
    // gives the file a new time, so the check with WasRewritten below covers just the two XML
    // files.
    WriteFile(dir / "plain.txt", "abc");
    WriteFile(dir / "files.txt", "first.xml\nsecond.xml\nplain.txt\n");
    // The bad query sits in the second rule, behind a rule without a query that would change all
    // three files. Unchanged files thus show that queries are checked before any rule is applied,
    // and "Rule 2" that rules are counted from 1.
    WriteFile(dir / "rules.lst", ListFile(Item("a", "A") + Item("b", "B", true, query)));
    const std::string report = ExpectErrorReport(RunBatch(dir));
    // rfind() with position 0 can match just at the start, so this tests the beginning of the
    // report without searching the rest.
    EXPECT_EQ(report.rfind("textmason: Rule 2: ", 0), 0u) << "names the rule: " << report;
    EXPECT_NE(report.find(query), std::string::npos) << report;
    EXPECT_EQ(report.find(dir.Path()), std::string::npos) << "blames no file: " << report;
    EXPECT_EQ(ReadFile(dir / "first.xml"), "<r><p>abc</p></r>");
    EXPECT_EQ(ReadFile(dir / "second.xml"), "<r><p>abc</p></r>");
    EXPECT_EQ(ReadFile(dir / "plain.txt"), "abc");
    for (const char* name : {"first.xml", "second.xml"})
      EXPECT_FALSE(WasRewritten(dir / name)) << name;
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

// A query of attributes by names changes only the selected values of a Windows-1251 document
// (found straight in its bytes when it is plain XML, or through the parser when not), and leaves
// a document that is not well-formed as it was.
TEST(BatchRun, AttributeQueryChangesOnlyTheSelectedValues) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Items>\r\n";
  // In the first case "frm" also occurs in another attribute, in text, in a comment and in an
  // element of another name, and stays there. In the second, "&f;" stands for "frm" but is kept as
  // a reference, and just the literal part after it becomes "form".
  const struct {
    const char* name;
    std::string file, expected;
  } cases[] = {
      {"plain XML",
       head + "  <Item Name=\"frmMain.FRM\" Value='frm'><Text>frm \xF4\xF0\xEC</Text></Item>\r\n"
              "  <!-- <Item Name=\"frm\"/> --><Other Name=\"frm\"/>\r\n</Items>\r\n",
       head + "  <Item Name=\"formMain.form\" Value='frm'><Text>frm \xF4\xF0\xEC</Text></Item>\r\n"
              "  <!-- <Item Name=\"frm\"/> --><Other Name=\"frm\"/>\r\n</Items>\r\n"},
      {"a document type declaration",
       "<!DOCTYPE Items [<!ENTITY f \"frm\">]>\r\n<Items><Item Name=\"&f;.frm\"/></Items>",
       "<!DOCTYPE Items [<!ENTITY f \"frm\">]>\r\n<Items><Item Name=\"&f;.form\"/></Items>"},
      {"not well-formed", head + "  <Item Name=\"frm\"></Items>\r\n",
       head + "  <Item Name=\"frm\"></Items>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "a.xml", c.file);
    WriteFile(dir / "files.txt", "a.xml\n");
    // The find is in capitals, and the files hold "frm" as well as "FRM": in "frmMain.FRM" both
    // are replaced, which gives "formMain.form".
    WriteFile(dir / "rules.lst", ListFile(Item("FRM", "form", true, "//Item/@Name")));
    ExpectSilentSuccess(RunBatch(dir));
    EXPECT_EQ(Escaped(ReadFile(dir / "a.xml")), Escaped(c.expected));
  }
}

// A document whose content uses "&l9;", which expands to a billion laughs.
std::string BillionLaughs(const std::string& root, const std::string& content) {
  // l0 is "lol", and each further entity names the one before it ten times. l9 thus stands for
  // 10^9 copies, about 3 GB of text, while the document itself stays very small.
  std::string laughs = "<!DOCTYPE " + root + " [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  return laughs + "]><" + root + ">" + content + "</" + root + ">";
}

// A well-formed document that a limit refuses ends the run with a report that names the limit,
// whether it is a corrected file or the replace list; the files stay as they were.
TEST(BatchRun, DocumentRefusedForALimitEndsTheRunNamingIt) {
  std::string deep;
  // 2,049 is one level more than the limit of 2,048 in the expected report, so this is the
  // smallest depth of nesting that goes past it.
  for (int i = 0; i < 2049; ++i) deep += "<a n=\"b\">";
  deep += "<p>abc</p>";
  for (int i = 0; i < 2049; ++i) deep += "</a>";
  const std::string rules = ListFile(Item("b", "B", true, "//p"));
  // `limit` is a part of the report that tells which limit was hit. In the last case the replace
  // list is the refused document, while the corrected file is harmless and must still stay as it
  // was.
  const struct {
    const char* name;
    std::string file, rules, limit;
  } cases[] = {
      {"billion laughs in a file", BillionLaughs("r", "<p>abc&l9;</p>"), rules, "entity expansion"},
      {"elements nested 2,049 deep", deep, rules, "nested deeper than 2048"},
      {"elements nested 2,049 deep, a query of attributes", deep,
       ListFile(Item("b", "B", true, "//a/@n")), "nested deeper than 2048"},
      {"billion laughs in the replace list", "<r><p>abc</p></r>",
       BillionLaughs("List", "<Item><Find>b&l9;</Find><Replace>B</Replace></Item>"),
       "entity expansion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "a.xml", c.file);
    MakeOld(dir / "a.xml");
    WriteFile(dir / "files.txt", "a.xml\n");
    WriteFile(dir / "rules.lst", c.rules);
    const std::string report = ExpectErrorReport(RunBatch(dir));
    EXPECT_NE(report.find(c.limit), std::string::npos) << report;
    EXPECT_EQ(ReadFile(dir / "a.xml"), c.file);
    EXPECT_FALSE(WasRewritten(dir / "a.xml"));
  }
}

// --- The corrected files ------------------------------------------------------------------------

// A file that its owner may write, in a folder where no new file can be made beside it, cannot be
// replaced safely: it is skipped like a read-only file and the run goes on. Root may write into
// any folder, so the program runs as the unprivileged user "nobody" here.
TEST(BatchRun, FileInAFolderThatTakesNoNewFilesIsSkipped) {
  // The same number appears as text in the setpriv command below. The two must agree, or the
  // program would run as a user who does not own the files.
  constexpr uid_t kNobody = 65534;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  TempDir dir;
  // The other user has to get into this folder to reach the lists and the two subfolders.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  // Two folders alike in everything but their mode. The file in "open" shows that the program can
  // do its work as this user, and as it is listed second, that the run goes on after the skipped
  // one.
  for (const std::string folder : {"closed", "open"}) {
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
    WriteFile(dir / (folder + "/a.txt"), "abc");
    ASSERT_EQ(chown((dir / folder).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown((dir / (folder + "/a.txt")).c_str(), kNobody, kNobody), 0);
  }
  // Takes the right to write away from the owner of the folder as well. The file inside stays the
  // user's own, so it is the folder that causes the skip.
  ASSERT_EQ(chmod((dir / "closed").c_str(), 0555), 0);
  WriteFile(dir / "files.txt", "closed/a.txt\nopen/a.txt\n");
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));

  // Changing the user and group numbers is not enough: --clear-groups also drops the supplementary
  // groups of root, which could still give access.
  ExpectSilentSuccess(RunBatch(dir, "setpriv --reuid=65534 --regid=65534 --clear-groups"));
  EXPECT_EQ(ReadFile(dir / "closed/a.txt"), "abc");
  EXPECT_EQ(ReadFile(dir / "open/a.txt"), "aBc");
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

TEST(BatchRun, NulBytesAreOrdinaryBytes) {
  TempDir dir;
  // The second file has a match across the boundary of the pieces in which files are read.
  const std::string big = std::string(262142, '\0') + "abcd" + std::string(300000, '\0') + "ab";
  WriteFile(dir / "small.bin", "xa\0ya\0\0a"s);
  // 262142 is two less than 262144, or 256 KiB, so "ab" ends the first 256 KiB of the file and
  // "cd" begins the next.
  WriteFile(dir / "big.bin", big);
  WriteFile(dir / "files.txt", "small.bin\nbig.bin");
  // The second rule matches text that the first has made: "abcd" becomes "[A]bcd" and then "!".
  // The "ab" at the end lacks the "cd" and stops at "[A]b". A match lost at the boundary would
  // leave "[A]bcd" standing.
  WriteFile(dir / "rules.lst", ListFile(Item("a", "[A]") + Item("[A]bcd", "!")));
  ExpectSilentSuccess(RunBatch(dir));
  EXPECT_EQ(ReadFile(dir / "small.bin"), "x[A]\0y[A]\0\0[A]"s);
  EXPECT_EQ(ReadFile(dir / "big.bin"),
            std::string(262142, '\0') + "!" + std::string(300000, '\0') + "[A]b");
}

// Every occurrence of `find` replaced, from the left, each after the last.
std::string ReplacedEverywhere(const std::string& text, const std::string& find,
                               const std::string& replace) {
  std::string out;
  size_t from = 0;
  // `from` moves past the match in the source text, so a replacement is never searched again:
  // "aabb" with "ab" to "ba" gives "abab", and the new "ab" stays. `find` must not be empty, or
  // `from` would stand still and the loop never end.
  for (size_t at; (at = text.find(find, from)) != std::string::npos; from = at + find.size())
    out.append(text, from, at - from).append(replace);
  // Copies what follows the last match. When the text ends with a match, `from` equals its size
  // and nothing is added.
  return out.append(text, from);
}

// A file of several megabytes, with rules costly enough to run in chunks on every processor: the
// rules, which feed each other across words, give what they give one after another on the whole
// text, and what one thread gives. Rules that never match make the list long enough for its
// finds to be scanned for. (No find has a letter whose other case the text holds.)
TEST(BatchRun, LargeFileRunsOnEveryProcessorAsOnOne) {
  // The seed is fixed and the standard defines the numbers of this generator, so each run works on
  // the same text and a failure can be repeated.
  std::mt19937 random(5);
  const std::string words[] = {"ab", "ba", "abc", "\xC0\xE1", "c", "aab", "\r\n", "  "};
  std::string text;
  while (text.size() < (size_t{6} << 20)) text += words[random() % std::size(words)];
  // The order matters, as later rules match what earlier ones leave: "abc" becomes "bac" by the
  // first rule and "ab" by the second, and that "ab" stays because the first rule is done. "\n "
  // and "ba " also match where two words meet.
  std::vector<std::pair<std::string, std::string>> rules = {
      {"ab", "ba"}, {"bac", "ab"}, {"\xC0\xE1", "a"},
      {"ba ", ""},  {"aa", "\xC0\xC0+"}, {"\n ", "-"}};
  // Puts thirty rules ahead of the six real ones, whose order stays as it was. The text has no
  // "z", so they change nothing; one that did match would leave an extra "c".
  for (int i = 0; i < 30; ++i) rules.insert(rules.begin() + i % 6, {"z" + std::to_string(i), "c"});
  std::string list;
  std::string expected = text;
  for (const auto& [find, replace] : rules) {
    // The list and the expected text grow in the same loop, so both see the rules in the same
    // order.
    list += Item(find, replace);
    expected = ReplacedEverywhere(expected, find, replace);
  }
  // Guards the test itself: if the rules changed nothing, a run that did nothing would pass.
  ASSERT_NE(expected, text);
  // The empty string runs the program with its own choice of threads, the other entry with a
  // single one. Both are held against the same expected text.
  for (const char* workers : {"", "TEXTMASON_WORKERS=1"}) {
    SCOPED_TRACE(workers);
    TempDir dir;
    WriteOneFileRun(dir, text, ListFile(list));
    ExpectSilentSuccess(RunBatch(dir, workers));
    // A plain comparison, because EXPECT_EQ would print both texts, megabytes long, on failure.
    EXPECT_TRUE(ReadFile(dir / "a.txt") == expected);
  }
}

TEST(BatchRun, FilesThatCannotBeOpenedExclusivelyAreSkipped) {
  using Setup = std::function<void(const std::string& path, Descriptor& held)>;
  // Makes a setup that writes the file and then holds an fcntl lock on it. `command` chooses
  // between a lock owned by the process (F_SETLK) and one owned by the open file description
  // (F_OFD_SETLK).
  const auto lockWith = [](int command, short type) {
    return Setup([command, type](const std::string& path, Descriptor& held) {
      WriteFile(path, "x");
      // The access mode follows the lock: a read lock needs a descriptor open for reading, a write
      // lock one open for writing.
      held.fd = open(path.c_str(), (type == F_RDLCK ? O_RDONLY : O_RDWR) | O_CLOEXEC);
      ASSERT_GE(held.fd, 0);
      // The zeros matter: start 0 and length 0 cover the whole file however long it gets, and
      // F_OFD_SETLK demands that l_pid be 0.
      struct flock lock {};
      lock.l_type = type;
      lock.l_whence = SEEK_SET;
      ASSERT_EQ(fcntl(held.fd, command, &lock), 0);
    });
  };
  const struct {
    const char* name;
    Setup setup;
    bool isFile;  // the path names a file with the content "x" that must stay as it is
  } cases[] = {
      {"read-only",
       [](const std::string& path, Descriptor&) {
         WriteFile(path, "x");
         // The test is not skipped for root, so a file without write permission must be left alone
         // even when the system would let the program write to it.
         ASSERT_EQ(chmod(path.c_str(), 0444), 0);
       },
       true},
      {"locked with flock",
       [](const std::string& path, Descriptor& held) {
         WriteFile(path, "x");
         held.fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
         ASSERT_GE(held.fd, 0);
         // LOCK_NB makes a conflict fail at once instead of hanging the test.
         ASSERT_EQ(flock(held.fd, LOCK_EX | LOCK_NB), 0);
       },
       true},
      {"shared flock",
       [](const std::string& path, Descriptor& held) {
         WriteFile(path, "x");
         held.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_GE(held.fd, 0);
         ASSERT_EQ(flock(held.fd, LOCK_SH | LOCK_NB), 0);
       },
       true},
      {"fcntl write lock", lockWith(F_SETLK, F_WRLCK), true},
      {"fcntl read lock", lockWith(F_SETLK, F_RDLCK), true},
      {"open file description lock", lockWith(F_OFD_SETLK, F_WRLCK), true},
      {"missing", [](const std::string&, Descriptor&) {}, false},
      {"folder",
       [](const std::string& path, Descriptor&) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); },
       false},
      {"FIFO",
       [](const std::string& path, Descriptor&) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
       false},
      {"dangling symbolic link",
       [](const std::string& path, Descriptor&) {
         ASSERT_EQ(symlink("nowhere.txt", path.c_str()), 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The target stands between two ordinary files in the list. The first shows that the rule
    // works, the second that the run went on past the target.
    WriteFile(dir / "before.txt", "x");
    WriteFile(dir / "after.txt", "x");
    WriteFile(dir / "files.txt", "before.txt\ntarget\nafter.txt\n");
    WriteFile(dir / "rules.lst", ListFile(Item("x", "y")));
    fs::file_type typeBefore;
    {
      // The lock must last until the program has ended, and the inner block then releases it
      // before the target is read. An F_SETLK lock is also lost as soon as this process closes any
      // descriptor of the file, so nothing in between may open the target.
      Descriptor held;
      // An ASSERT inside a setup leaves just that function. This wrapper ends the test too, so the
      // program is not run against a target that was not prepared.
      ASSERT_NO_FATAL_FAILURE(c.setup(dir / "target", held));
      // symlink_status does not follow links, so a dangling link is seen as a link and a missing
      // file as not found. Comparing the type afterwards thus also shows that no file was created
      // in its place.
      typeBefore = fs::symlink_status(dir / "target").type();
      ExpectSilentSuccess(RunBatch(dir));
    }
    EXPECT_EQ(ReadFile(dir / "before.txt"), "y");
    EXPECT_EQ(ReadFile(dir / "after.txt"), "y");
    EXPECT_EQ(fs::symlink_status(dir / "target").type(), typeBefore);
    // The other targets have no content to compare, and opening a FIFO that has no writer would
    // block the test.
    if (c.isFile) {
      EXPECT_EQ(ReadFile(dir / "target"), "x");
    }
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

TEST(BatchRun, SymbolicLinkIsFollowedAndStaysALink) {
  TempDir dir;
  TempDir target;
  WriteFile(target / "real.txt", "abc");
  ASSERT_EQ(symlink((target / "real.txt").c_str(), (dir / "link.txt").c_str()), 0);
  // The second link points to the first by a relative name, so the program has to go through two
  // links to reach the file.
  ASSERT_EQ(symlink("link.txt", (dir / "link2.txt").c_str()), 0);
  WriteFile(dir / "files.txt", "link.txt\nlink2.txt");
  // Each pass doubles the number of "b", so the result counts the passes: one, then two, then
  // four.
  WriteFile(dir / "rules.lst", ListFile(Item("b", "bb")));
  ExpectSilentSuccess(RunBatch(dir));
  EXPECT_EQ(ReadFile(target / "real.txt"), "abbbbc");  // once through each link
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  // The stored target is compared as well, since a link made anew with another path would still
  // pass the check before.
  EXPECT_EQ(fs::read_symlink(dir / "link.txt"), target / "real.txt");
  EXPECT_TRUE(fs::is_symlink(dir / "link2.txt"));
  EXPECT_EQ(fs::read_symlink(dir / "link2.txt"), "link.txt");
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(LeftoverFiles(target.Path()), std::vector<std::string>{});
}

TEST(BatchRun, HardLinkedFileIsRewrittenInPlace) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "other").c_str(), 0755), 0);
  WriteFile(dir / "a.txt", "abc abc");
  ASSERT_EQ(link((dir / "a.txt").c_str(), (dir / "other/b.txt").c_str()), 0);
  // Replacing the file by a new one would give "a.txt" another inode and leave the old content
  // under "other/b.txt". The inode and the link count show that both names still share one file.
  const ino_t inode = StatOf(dir / "a.txt").st_ino;
  WriteFile(dir / "files.txt", "a.txt");
  WriteFile(dir / "rules.lst", ListFile(Item("b", "[long replacement]")));
  ExpectSilentSuccess(RunBatch(dir));
  const std::string expected = "a[long replacement]c a[long replacement]c";
  EXPECT_EQ(ReadFile(dir / "a.txt"), expected);
  EXPECT_EQ(ReadFile(dir / "other/b.txt"), expected);
  EXPECT_EQ(StatOf(dir / "a.txt").st_ino, inode);
  EXPECT_EQ(StatOf(dir / "other/b.txt").st_ino, inode);
  EXPECT_EQ(StatOf(dir / "a.txt").st_nlink, 2u);
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});

  // Shorter than before: the old tail is gone.
  WriteFile(dir / "rules.lst", ListFile(Item("[long replacement]", "")));
  // The content shrinks from 41 bytes to 5. Writing in place does not shorten a file by itself, so
  // without truncation the end of the longer text would remain.
  ExpectSilentSuccess(RunBatch(dir));
  EXPECT_EQ(ReadFile(dir / "other/b.txt"), "ac ac");
  EXPECT_EQ(StatOf(dir / "a.txt").st_ino, inode);
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

TEST(BatchRun, FailedWriteKeepsTheOldContent) {
  // Under a file-size limit of a few kilobytes every write past it fails.
  const std::string small = std::string(1500, 'a') + "\r\n\0\xC0"s + std::string(1500, 'a');
  const std::string large = std::string(3000, 'a') + "\0"s + std::string(9000, 'b');
  // The 3,004 bytes of `small` grow to tens of kilobytes. `large` has 12,001 bytes and shrinks to
  // 3,001 once each "b" is gone, so there it is the copy of the old content that fails. The last
  // file goes from 9 MiB to 18 MiB.
  const struct {
    const char* name;
    std::string old;
    bool hardLinked;
    std::string find;
    std::string replace;
  } cases[] = {
      {"file growing past the limit", small, false, "a", "aaaaaaaaaaaaaaaaaaaa"},
      {"hard-linked file growing past the limit", small, true, "a", "aaaaaaaaaaaaaaaaaaaa"},
      // Its new content fits, but not the backup of its old content.
      {"hard-linked file already past the limit", large, true, "b", ""},
      {"large file written in the background", std::string(9 << 20, 'a'), false, "a", "aa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "big.txt", c.old);
    if (c.hardLinked) {
      ASSERT_EQ(link((dir / "big.txt").c_str(), (dir / "alias.txt").c_str()), 0);
    }
    // Holds both "a" and "b", so the rule of any case would change it. It must stay as it was,
    // because a failed write ends the run, unlike a file that is merely skipped.
    WriteFile(dir / "later.txt", "a b");
    MakeOld(dir / "big.txt");
    MakeOld(dir / "later.txt");
    WriteFile(dir / "files.txt", "big.txt\nlater.txt");
    WriteFile(dir / "rules.lst", ListFile(Item(c.find, c.replace)));
    // The limit is set in the shell that starts the program and is inherited by it. A write past
    // it raises SIGXFSZ, which by default kills the process, so a proper error report also shows
    // that the signal did not end the run.
    const std::string report = ExpectErrorReport(RunBatch(dir, "ulimit -f 8;"));
    EXPECT_NE(report.find("big.txt"), std::string::npos) << report;
    EXPECT_TRUE(ReadFile(dir / "big.txt") == c.old);
    if (c.hardLinked) {
      // The second name leads to the same inode, so a half-written file would show here too.
      EXPECT_EQ(ReadFile(dir / "alias.txt"), c.old);
    }
    EXPECT_FALSE(WasRewritten(dir / "big.txt"));
    EXPECT_EQ(ReadFile(dir / "later.txt"), "a b");
    EXPECT_FALSE(WasRewritten(dir / "later.txt"));
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

TEST(BatchRun, PermissionBitsAreKept) {
  const mode_t modes[] = {0640, 0600, 0755, 0604, 0200, 02664};
  TempDir dir;
  std::string fileList;
  for (const mode_t mode : modes) {
    // std::to_string writes the mode in decimal, so 0640 gives "file416". The names just have to
    // differ, and the loop after the run builds them in the same way.
    const std::string name = "file" + std::to_string(mode);
    WriteFile(dir / name, "abc");
    ASSERT_EQ(chmod((dir / name).c_str(), mode), 0);
    fileList += name + "\n";
  }
  WriteFile(dir / "files.txt", fileList);
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  ExpectSilentSuccess(RunBatch(dir));
  for (const mode_t mode : modes) {
    const std::string name = "file" + std::to_string(mode);
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(dir / name), "aBc");
    // The mask 07777 drops the file type from st_mode but keeps the set-ID and sticky bits, which
    // the mode 02664 needs for its set-group-ID bit to be compared.
    EXPECT_EQ(StatOf(dir / name).st_mode & 07777, mode);
  }
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace textmason::test
