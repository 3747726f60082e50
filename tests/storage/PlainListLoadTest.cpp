// A list of plain XML is read straight from its bytes; it must load exactly as the parser loads
// it, and anything the plain reading does not take must go to the parser.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "storage/ReplaceListFile.h"

namespace textmason::test {
namespace {

// Plain reading depends on this exact form: the same declaration in single quotes is expected to
// go to the parser.
constexpr std::string_view kOwnDeclaration = R"(<?xml version="1.0" encoding="windows-1251"?>)";

// Puts the body between this declaration with its root element and the closing tag. Cases that
// need another declaration or another root spell out the whole text instead.
std::string Doc(std::string_view body) {
  return std::string(kOwnDeclaration) + "\r\n<List xml:space=\"preserve\">" + std::string(body) +
         "</List>\r\n";
}

// What a load leaves: the list, what was found, or the error that stopped it.
struct Outcome {
  // Filled before the load starts, so after an error it shows what the failed load left behind.
  ReplaceList list;
  // Keeps its initial value when the load throws, as the assignment is then never reached.
  ListBytesLoad load;
  std::optional<std::string> error;
};

// A list with something in every part, so that a load has something to replace or keep.
ReplaceList ListBeforeTheLoad() {
  // The values differ from one another, so a setting that one reading overwrites and the other
  // keeps shows up in the comparison.
  ReplaceList list;
  list.Rules = {{"old", "new", "//x", true}, {"left", "over", "", false}};
  list.IgnoreCase = false;
  list.Encoding = TextEncoding::Utf8;
  list.Conditions.ReplaceIfContains = "must";
  list.Conditions.DontReplaceIfAbsent = "never";
  list.Conditions.DeriveConditionFlags();
  return list;
}

// Loads into a fresh copy of the same starting list and turns an exception into text, so that a
// failed load can be compared like a successful one.
Outcome Load(std::string_view bytes, ListParsing parsing) {
  Outcome outcome{ListBeforeTheLoad(), {}, std::nullopt};
  try {
    outcome.load = LoadReplaceListBytes(outcome.list, bytes, parsing);
  } catch (const std::exception& error) {
    outcome.error = error.what();
  }
  return outcome;
}

// Loads `bytes` both ways, expects the same in every respect, and tells whether the plain
// reading took them.
bool ExpectSameLoads(std::string_view bytes) {
  // The parser's result is the measure. Both loads start from equal lists, so any difference
  // afterwards comes from the way of reading.
  const Outcome parsed = Load(bytes, ListParsing::kParserAlways);
  const Outcome loaded = Load(bytes, ListParsing::kPlainWhereItCan);
  EXPECT_FALSE(parsed.load.readPlain);
  // The wording of the error must agree as well, not just the fact that both loads failed.
  EXPECT_EQ(loaded.error, parsed.error);
  EXPECT_EQ(loaded.load.damaged, parsed.load.damaged);
  EXPECT_EQ(loaded.load.firstItemLoaded, parsed.load.firstItemLoaded);
  EXPECT_EQ(loaded.list.Rules.size(), parsed.list.Rules.size());
  // The loop stops at the shorter list. The sizes are compared above without ending the test, so a
  // difference there is reported and the rules in common are still checked.
  for (size_t i = 0; i < std::min(loaded.list.Rules.size(), parsed.list.Rules.size()); ++i) {
    const ReplaceRule& a = loaded.list.Rules[i];
    const ReplaceRule& b = parsed.list.Rules[i];
    EXPECT_EQ(a.Find, b.Find) << "rule " << i;
    EXPECT_EQ(a.Replace, b.Replace) << "rule " << i;
    EXPECT_EQ(a.XPath, b.XPath) << "rule " << i;
    EXPECT_EQ(a.Checked, b.Checked) << "rule " << i;
  }
  EXPECT_EQ(loaded.list.IgnoreCase, parsed.list.IgnoreCase);
  EXPECT_EQ(loaded.list.Encoding, parsed.list.Encoding);
  EXPECT_TRUE(loaded.list.Conditions == parsed.list.Conditions);
  // Not judged here: the caller knows whether these bytes ought to be read plainly.
  return loaded.load.readPlain;
}

// The bytes that may stand as they are in a text: tab, LF and CR, then 0x20 to 0xFF without "<",
// "&" and 0x98, which makes 224 bytes. XML 1.0 allows no other control characters below 0x20. In
// this order "]" is followed by "^", so the sequence "]]>" that would end a CDATA section does not
// arise.
std::string AllBytesBut98() {
  std::string bytes = "\t\n\r";
  for (int b = 0x20; b < 0x100; ++b) {
    if (b != 0x98 && b != '<' && b != '&') bytes += static_cast<char>(b);
  }
  return bytes;
}

// Nested(2) gives "<d><d></d></d>": well-formed at any depth, so only the depth can decide who
// reads it.
std::string Nested(int depth) {
  std::string nested;
  for (int i = 0; i < depth; ++i) nested += "<d>";
  for (int i = 0; i < depth; ++i) nested += "</d>";
  return nested;
}

// Makes a text fit for an attribute value in double quotes; a quote left inside would end the
// value early.
std::string Unquoted(std::string text) {
  std::erase(text, '"');
  return text;
}

struct Case {
  const char* what;
  std::string bytes;
  // Checked in both directions: a list taken plainly that should have gone to the parser fails the
  // test too.
  bool plain;  // whether the plain reading takes it
};

// Each case bends one part of the format. A case marked false says only that the parser has to
// decide; the load may then succeed or end with an error, and the outcome must be the same either
// way.
std::vector<Case> HostileLists() {
  // Placed in a text, a CDATA section and an attribute value, since each of these has its own
  // rules for line breaks and markup.
  const std::string every = AllBytesBut98();
  return {
      {"the program's own list",
       Doc("<IgnoreCase>True</IgnoreCase><ReplaceIfContains/>"
           "<ReplaceIfAbsent/><DontReplaceIfContains/>"
           "<DontReplaceIfAbsent/><Item><Find>a</Find><Replace>b"
           "</Replace><Checked>1</Checked><xPath/></Item>"),
       true},
      {"every byte of the code page",
       Doc("<Item><Find>" + every + "</Find><Replace><![CDATA[" + every +
           "]]></Replace><xPath a=\"" + Unquoted(every) + "\">" + every + "</xPath></Item>"),
       true},
      {"character and entity references",
       Doc("<Item><Find>&#1040;&#x41;&#20320;&#152;&#x1F600;&#13;&#10;&#9;</Find>"
           "<Replace>&lt;&gt;&amp;&apos;&quot;</Replace><Checked>&#48;</Checked></Item>"),
       true},
      {"CDATA sections",
       Doc("<Item><Find><![CDATA[<b>&amp;]]></Find><Replace>a<![CDATA[x]]>b"
           "<![CDATA[]]><![CDATA[\r\n]]></Replace></Item>"),
       true},
      {"comments and processing instructions in texts",
       Doc("<!-- a list --><?app x?><Item><Find>a<!-- c -->b<?pi x?>c</Find><Replace>"
           "<!---->r</Replace></Item>"),
       true},
      {"line breaks in texts",
       Doc("<ReplaceIfContains>x\ry\r\nz\n</ReplaceIfContains>"
           "<ReplaceIfAbsent>\r</ReplaceIfAbsent><Item><Find>a\r\nb\rc"
           "\n\r\r\n</Find><Replace><![CDATA[a\r\nb\rc]]>\r</Replace>"
           "<xPath>//a\r[.='\r\n']</xPath></Item>"),
       true},
      {"attributes",
       Doc("<Item a=\"1\" b='x&amp;y' c=\"&#10;\r\n\t\"><Find xml:lang=\"ru\">x"
           "</Find><Replace d = 'q\"'>y</Replace></Item>"),
       true},
      {"unknown elements and text beside the items",
       Doc("text<Foo>bar</Foo>\r\n  <Item><Other/><Find>x</Find><Zap>1</Zap><Replace>y</Replace>"
           "</Item>  tail"),
       true},
      {"nested items and elements in texts",
       Doc("<Item><Find>a<Item><Find>b</Find><Replace>c</Replace></Item>d<e>f<g>h</g></e></Find>"
           "<Replace><Replace>r</Replace></Replace><Checked><x>0</x></Checked></Item>"),
       true},
      {"missing and repeated elements",
       Doc("<Item><Replace>no find</Replace></Item><Item><Find>no replace</Find></Item>"
           "<Item><Find>1</Find><Find>2</Find><Replace>r</Replace><Replace>s</Replace>"
           "<Checked>0</Checked><Checked>1</Checked></Item><Item><Find/><Replace></Replace>"
           "<Checked/></Item><Item><Find>c</Find><Replace>d</Replace><Checked> 0</Checked>"
           "</Item><Item/><Item><Find>e</Find><Replace>f</Replace><Checked>false</Checked>"
           "<xPath/><xPath>second</xPath></Item>"),
       true},
      {"the first item loaded", Doc("<Item><Find>a</Find><Replace/></Item><Item><Find/></Item>"),
       true},
      {"repeated settings",
       Doc("<IgnoreCase> -3 </IgnoreCase><IgnoreCase>yes</IgnoreCase>"
           "<Encoding> UTF-8 \n</Encoding><Encoding>x</Encoding>"
           "<DontReplaceIfAbsent>a<b>c</b></DontReplaceIfAbsent>"
           "<DontReplaceIfAbsent>second</DontReplaceIfAbsent>"),
       true},
      {"settings of other forms",
       Doc("<IgnoreCase>FALSE</IgnoreCase><Encoding>utf-16</Encoding>"
           "<ReplaceIfContains><![CDATA[\r]]></ReplaceIfContains>"),
       true},
      {"a number as IgnoreCase", Doc("<IgnoreCase> 0.0e5 </IgnoreCase>"), true},
      {"an IgnoreCase that is no Boolean",
       Doc("<Item><Find>a</Find><Replace>b</Replace></Item><IgnoreCase>yes</IgnoreCase>"), false},
      {"an empty list", Doc(""), true},
      {"an empty root", std::string(kOwnDeclaration) + "<List/>", true},
      {"a default namespace",
       std::string(kOwnDeclaration) + "<List xmlns=\"urn:x\"><Item><Find>a"
                                      "</Find><Replace>b</Replace></Item>"
                                      "</List>",
       true},
      {"another root",
       std::string(kOwnDeclaration) + "<Settings><Item><Find>a</Find><Replace>b"
                                      "</Replace></Item></Settings>",
       true},
      {"a root in another case",
       std::string(kOwnDeclaration) + "<list><Item><Find>a</Find>"
                                      "<Replace>b</Replace></Item></list>",
       true},
      {"a prefixed element",
       Doc("<a:Item xmlns:a=\"urn:a\"><a:Find>x</a:Find><Replace>y</Replace>"
           "</a:Item><Item><Find>p</Find><Replace>q</Replace></Item>"),
       false},
      {"a name beyond ASCII",
       Doc("<Item><Find>a</Find><Replace>b</Replace><\xC8\xEC\xFF>c"
           "</\xC8\xEC\xFF></Item>"),
       false},
      {"a byte-order mark", "\xEF\xBB\xBF" + Doc("<Item><Find>a</Find><Replace>b</Replace></Item>"),
       false},
      {"a UTF-8 list",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><List><Item><Find>\xD0\x90"
       "</Find><Replace>b</Replace></Item></List>",
       false},
      {"no declaration", "<List><Item><Find>\xC0</Find><Replace>b</Replace></Item></List>", false},
      {"another encoding",
       "<?xml version=\"1.0\" encoding=\"koi8-r\"?><List><Item><Find>\xC0"
       "</Find><Replace>b</Replace></Item></List>",
       false},
      {"the declaration in other quotes",
       "<?xml version='1.0' encoding='windows-1251'?><List>"
       "<Item><Find>\xC0</Find><Replace>b</Replace></Item>"
       "</List>",
       false},
      {"the byte that converters differ on",
       Doc("<Item><Find>\x98</Find><Replace>b</Replace></Item>"), false},
      {"a document type",
       std::string(kOwnDeclaration) + "<!DOCTYPE List [<!ENTITY e \"ent\">]>"
                                      "<List><Item><Find>&e;</Find><Replace>b"
                                      "</Replace></Item></List>",
       false},
      {"an undeclared entity", Doc("<Item><Find>&e;</Find><Replace>b</Replace></Item>"), false},
      {"a bare ampersand", Doc("<Item><Find>a & b</Find><Replace>b</Replace></Item>"), false},
      {"a reference to no character", Doc("<Item><Find>&#0;&#xD800;</Find><Replace/></Item>"),
       false},
      {"a control character", Doc("<Item><Find>a\x01</Find><Replace>b</Replace></Item>"), false},
      {"the end of CDATA in a text", Doc("<Item><Find>a]]>b</Find><Replace/></Item>"), false},
      {"an unclosed element", Doc("<Item><Find>a</Find><Replace>b</Replace>"), false},
      {"crossed elements", Doc("<Item><Find>a<b></Find></b><Replace/></Item>"), false},
      {"a value without quotes", Doc("<Item a=1><Find>a</Find><Replace/></Item>"), false},
      {"an attribute twice", Doc("<Item a=\"1\" a=\"2\"><Find>a</Find><Replace/></Item>"), false},
      {"a less-than sign in a value", Doc("<Item a=\"<\"><Find>a</Find><Replace/></Item>"), false},
      {"text after the root", Doc("<Item><Find>a</Find><Replace/></Item>") + "x", false},
      {"two roots", Doc("") + "<List/>", false},
      {"text before the declaration", " " + Doc(""), false},
      {"an empty file", "", false},
      {"a declaration alone", std::string(kOwnDeclaration), false},
      {"nesting beyond the plain reading's bound",
       Doc("<Item><Find>" + Nested(300) + "</Find><Replace/></Item>"), false},
  };
}

TEST(PlainListLoad, HostileListsLoadAsTheParserLoadsThem) {
  for (const Case& c : HostileLists()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExpectSameLoads(c.bytes), c.plain);
  }
}

TEST(PlainListLoad, TextsBeyondTheParsersFirstLimitsLoadTheSame) {
  // 11 << 20 is 11,534,336 bytes. 0xE0 is a Cyrillic letter that takes two bytes in UTF-8, so the
  // converted text has 23,068,672 bytes.
  const std::string big(11 << 20, '\xE0');
  // Besides equal results, this asks that size alone does not send a list to the parser.
  EXPECT_TRUE(ExpectSameLoads(Doc("<Item><Find>" + big + "</Find><Replace>b</Replace></Item>")));
}

// Lists made at random of the pieces that the plain reading must read as the parser does, and
// the same lists with a few bytes changed at random.
class RandomLists {
 public:
  // The seed fixes the sequence of draws, so a list that fails comes back when the test is run
  // again.
  explicit RandomLists(unsigned seed) : random_(seed) {}

  // Makes up to 11 children, about one in five a setting and the others items, in any order. With
  // none, the list is an empty root.
  std::string List() {
    std::string body;
    const int children = Pick(12);
    for (int i = 0; i < children; ++i) body += Pick(5) == 0 ? Setting() : Item();
    return Doc(body);
  }

  // Makes one to three edits anywhere in the bytes, the declaration included. The input must not
  // be empty, since the position is drawn from its size; a list from List() is far longer than the
  // three bytes that the edits can remove at most.
  std::string Mutated(std::string bytes) {
    // Mostly characters that open, close or divide markup, so that one edit is likely to change
    // the structure. 0x98 is among them because it sends a list to the parser.
    static constexpr std::string_view kBytes = "<>&;/!?[]\"'=\r\n\t \x98\xC0#x-";
    for (int edits = 1 + Pick(3); edits > 0; --edits) {
      // Drawn anew for each edit, because the one before may have changed the length.
      const size_t at = static_cast<size_t>(Pick(static_cast<int>(bytes.size())));
      switch (Pick(3)) {
        case 0:
          bytes.insert(at, 1, kBytes[static_cast<size_t>(Pick(kBytes.size()))]);
          break;
        case 1:
          bytes.erase(at, 1);
          break;
        default:
          // Doubles up to 11 bytes in place: "<b>" becomes "<b><b>". A length of 0 changes
          // nothing, so a list can come out as it went in.
          bytes.insert(at, bytes.substr(at, static_cast<size_t>(Pick(12))));
      }
    }
    return bytes;
  }

 private:
  // Gives 0 to n - 1; n must not be 0. The slight preference of the remainder for small numbers
  // does not matter here.
  int Pick(size_t n) { return static_cast<int>(random_() % n); }

  std::string Text() {
    // Each piece is well-formed by itself, and no two of them join into something the plain
    // reading refuses: only "[nw]" ends in "]" and none begins with it, so "]]>" cannot form. Some
    // joins are wanted: "\r" before "\n" becomes a single line break, while "&#13;" before "\n"
    // stays two characters.
    static const char* const kPieces[] = {"a",
                                          "Zz",
                                          "\xC0\xE1\xFF",
                                          "\xB8\xA8",
                                          " ",
                                          "\r\n",
                                          "\r",
                                          "\n",
                                          "\t",
                                          "&amp;",
                                          "&lt;",
                                          "&#1040;",
                                          "&#x20;",
                                          "&#13;",
                                          "&quot;",
                                          ">",
                                          "0",
                                          "1",
                                          "[nw]",
                                          "<!--c-->",
                                          "<?p q?>",
                                          "<b>x</b>",
                                          "<Find/>",
                                          "<![CDATA[<&\r]]>",
                                          "<![CDATA[]]>",
                                          "<i><Find>n</Find></i>"};
    std::string text;
    // Joins up to four pieces; with none, the element has a start and an end tag but no content.
    for (int n = Pick(5); n > 0; --n) text += kPieces[Pick(std::size(kPieces))];
    return text;
  }

  // About one element in six has the short empty form. Of the others, one in four carries an
  // attribute with a reference and a bare CR, which has to be read past without harm to the text
  // after it.
  std::string Element(std::string_view name) {
    if (Pick(6) == 0) return "<" + std::string(name) + "/>";
    const std::string attribute = Pick(4) == 0 ? " a=\"&amp;\r\"" : "";
    return "<" + std::string(name) + attribute + ">" + Text() + "</" + std::string(name) + ">";
  }

  // Draws up to five fields with repeats and in any order, so an item may lack a text to find or
  // have several.
  std::string Item() {
    static const char* const kFields[] = {"Find", "Replace", "Checked", "xPath", "Other"};
    std::string item = "<Item>";
    for (int n = Pick(6); n > 0; --n) item += Element(kFields[Pick(std::size(kFields))]);
    // Two items in three get a Find and a Replace in front, so that most lists hold rules to
    // compare. The 6 is the length of "<Item>", which is cut off because the new start brings its
    // own.
    if (Pick(3) > 0) item = "<Item>" + Element("Find") + Element("Replace") + item.substr(6);
    // One item in four ends with loose text beside its fields.
    return item + (Pick(4) == 0 ? Text() : "") + "</Item>";
  }

  std::string Setting() {
    static const char* const kSettings[] = {"IgnoreCase",
                                            "Encoding",
                                            "ReplaceIfContains",
                                            "ReplaceIfAbsent",
                                            "DontReplaceIfContains",
                                            "DontReplaceIfAbsent"};
    // These are forms that plain reading accepts: words in either case, and numbers with blanks, a
    // sign or an exponent.
    static const char* const kBooleans[] = {"True", "false", "0", " 1 ", "-2.5e1", "1"};
    const char* name = kSettings[Pick(std::size(kSettings))];
    // This setting does not get a random text. A value that is no Boolean hands the list to the
    // parser, and the unchanged lists are all expected to be read plainly.
    if (std::string_view(name) == "IgnoreCase") {
      return "<IgnoreCase>" + std::string(kBooleans[Pick(std::size(kBooleans))]) + "</IgnoreCase>";
    }
    return Element(name);
  }

  // Shared by all the draws, so one draw more or less anywhere changes every list made after it.
  std::mt19937 random_;
};

TEST(PlainListLoad, ListsMadeAtRandomLoadAsTheParserLoadsThem) {
  RandomLists lists(20261218);
  int plainMutated = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string list = lists.List();
    {
      // The inner block ends this trace before the changed list is loaded, so a failure shows only
      // the list it belongs to.
      SCOPED_TRACE(list);
      // An unchanged list must be read plainly as well as equally; otherwise the parser would be
      // compared with itself.
      EXPECT_TRUE(ExpectSameLoads(list));
    }
    const std::string mutated = lists.Mutated(list);
    SCOPED_TRACE(mutated);
    // No expectation on who reads a changed list, as an edit may break it or leave it plain. The
    // equality is checked inside the call, and the plain ones are counted for the check after the
    // loop, which needs at least 21 of 400.
    plainMutated += ExpectSameLoads(mutated) ? 1 : 0;
  }
  // The changes must also leave lists that the plain reading takes: those are where the two
  // readings could differ.
  EXPECT_GT(plainMutated, 20);
}

}  // namespace
}  // namespace textmason::test
