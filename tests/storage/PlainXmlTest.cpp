/*
 * Runs RewritePlainAttributes over small documents and compares both its result and the bytes it
 * leaves. DoubleX supplies the callbacks: one picks attributes and records what it was shown, the
 * other builds the new value. A document outside the accepted subset must give kNotPlain with its
 * text as before, one without a picked attribute gives kUnchanged, and the rest come back edited
 * in the same string. DoubleX keeps its record between runs, so each run here gets a new one.
 */
#include "storage/PlainXml.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

// Selects the attribute "n" of every element named "a" outside a namespace, doubles each "x" of
// its text and writes markup, quotes, a tab and line breaks for each "q"; remembers what it was
// shown. Edits the code page's bytes where it may when `byBytes`.
struct DoubleX {
  // The text editor is installed whatever this says; setting it adds the same function as the byte
  // editor. Both settings must therefore give the same document.
  bool byBytes = false;
  std::vector<std::string> selected;  // "element/.../attribute", root first

  static bool Edit(std::string_view value, std::string& now) {
    // Builds the result by appending to `now`, one input character at a time: "1x" yields "1xx". A
    // value without x or q comes out as it was, and the result is still true.
    for (char c : value) {
      if (c == 'x') {
        now += "xx";
      } else if (c == 'q') {
        // These characters exercise escaping: tab, line breaks, '<' and '&' have to be written as
        // references, but of the two quotes only the one that delimits the value, while '>' and
        // ']' stay as they are.
        now += "\t<&\"'\r\n>]";
      } else {
        now += c;
      }
    }
    return true;
  }

  PlainRewrite Run(std::string& text, size_t start = 0) {
    PlainTextEditor editor;
    editor.text = Edit;
    if (byBytes) editor.bytes = Edit;
    return RewritePlainAttributes(
        text, start,
        [this](std::span<const PlainElement> elements, std::string_view attribute) {
          std::string path;
          for (const PlainElement& element : elements) {
            path += std::string(element.name) + (element.inNamespace ? "{ns}/" : "/");
          }
          // Recorded before the choice is made, so attributes that are turned down are in the list
          // too.
          selected.push_back(path + std::string(attribute));
          // Only the last element, the one that bears the attribute, is asked for its name and
          // namespace; ancestors enter the path but not the choice.
          return attribute == "n" && elements.back().name == "a" && !elements.back().inNamespace;
        },
        editor);
  }
};

// Elements "a" nested `depth` deep, each with the attribute n="x".
std::string NestedElements(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a n=\"x\">";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// Documents of plain XML: rewritten in place, every byte but the changed values kept.
TEST(PlainXmlTest, RewritesSelectedValuesInPlace) {
  // A reference keeps its spelling as long as its character is unchanged: "&lt;x&#120;&#x78;"
  // reads as '<' and three x and becomes '<' and six, so its first four characters stay as written
  // and a literal "xxx" is added.
  const struct {
    const char* name;
    std::string text, expected;
  } cases[] = {
      {"a declaration, blanks, comments and instructions around the root element",
       "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone='yes' ?>\r\n<!-- c -->"
       "<?pi x?>\r\n<r><a n=\"x\"/></r>\r\n<!--x--> <?pi?>\r\n",
       "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone='yes' ?>\r\n<!-- c -->"
       "<?pi x?>\r\n<r><a n=\"xx\"/></r>\r\n<!--x--> <?pi?>\r\n"},
      {"both quotes, blanks around '=', markup in values and texts",
       "<r><a n = 'x\">' m=\"x\"\r\n n2='x'>x<![CDATA[<a n=\"x\"/>]]><!--<a n='x'/>-->"
       "<?p <a n='x'/>?>]x&amp;]]&gt;</a><a\tn=\"&lt;x&#120;&#x78;\" /></r>",
       "<r><a n = 'xx\">' m=\"x\"\r\n n2='x'>x<![CDATA[<a n=\"x\"/>]]><!--<a n='x'/>-->"
       "<?p <a n='x'/>?>]x&amp;]]&gt;</a><a\tn=\"&lt;x&#120;&#x78;xxx\" /></r>"},
      {"nested elements of the same name, the root among them",
       "<a n=\"x\"><a n=\"1x\"><a n=\"x2\"/></a><b n=\"x\"/></a>",
       "<a n=\"xx\"><a n=\"1xx\"><a n=\"xx2\"/></a><b n=\"x\"/></a>"},
      {"references kept for the characters a rule left",
       "<r><a n=\"&#120;&#120;&#120;\"/><a n=\"x\"/><a n=\"&#120;\"/></r>",
       "<r><a n=\"&#120;&#120;&#120;xxx\"/><a n=\"xx\"/><a n=\"&#120;x\"/></r>"},
      {"a default namespace holds the elements in its scope",
       "<r><a n=\"x\" xmlns=\"u\"><a n=\"x\"/></a><a n=\"x\"/></r>",
       "<r><a n=\"x\" xmlns=\"u\"><a n=\"x\"/></a><a n=\"xx\"/></r>"},
      {"long texts and values with blanks, quotes and brackets far into them",
       "<r>" + std::string(40, '\xE0') + "\r\n]]x" + std::string(30, '>') + "<a n='" +
           std::string(33, '\xFF') + "\t\"x\r\n" + std::string(17, ']') + "x'/></r>",
       "<r>" + std::string(40, '\xE0') + "\r\n]]x" + std::string(30, '>') + "<a n='" +
           std::string(33, '\xFF') + "\t\"xx\r\n" + std::string(17, ']') + "xx'/></r>"},
      {"markup, quotes, tabs and line breaks written into values",
       "<r><a n=\"q\xE0\"/><a n='q'/></r>",
       "<r><a n=\"&#9;&lt;&amp;&quot;'&#13;&#10;>]\xE0\"/><a "
       "n='&#9;&lt;&amp;\"&apos;&#13;&#10;>]'/>"
       "</r>"},
      {"code-page letters in texts and values, xml: attributes",
       "<r xml:space=\"preserve\"><a xml:lang=\"x\" n=\"\xC0x\xFF\">\xE0\x98</a></r>",
       "<r xml:space=\"preserve\"><a xml:lang=\"x\" n=\"\xC0xx\xFF\">\xE0\x98</a></r>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool byBytes : {false, true}) {
      std::string text = c.text;
      DoubleX edit;
      edit.byBytes = byBytes;
      EXPECT_EQ(edit.Run(text), PlainRewrite::kRewritten);
      EXPECT_EQ(Escaped(text), Escaped(c.expected)) << (byBytes ? "by bytes" : "by text");
    }
  }
}

TEST(PlainXmlTest, ShowsElementsWithTheirAncestorsAndNamespaces) {
  // The namespace is declared after n in the same tag, yet n must already be shown with {ns}, so
  // the declaration counts for the whole start tag. The inner b inherits it, and neither xmlns nor
  // xml:lang reaches the selector.
  std::string text = "<r m=\"1\"><a n=\"x\" xmlns=\"u\" xml:lang=\"x\"><b n=\"\"/></a></r>";
  DoubleX edit;
  // No attribute belongs to an "a" outside a namespace, so nothing is picked and the text is left
  // alone although three attributes were shown.
  EXPECT_EQ(edit.Run(text), PlainRewrite::kUnchanged);
  EXPECT_EQ(edit.selected, (std::vector<std::string>{"r/m", "r/a{ns}/n", "r/a{ns}/b{ns}/n"}));
}

TEST(PlainXmlTest, BeginsWhereItIsTold) {
  std::string text = "\xEF\xBB\xBFjunk<a n=\"x\"/>";
  DoubleX edit;
  // The byte order mark takes three bytes and "junk" four, so 7 is the offset of the '<'. What
  // lies before it does not count as text ahead of the root element.
  EXPECT_EQ(edit.Run(text, 7), PlainRewrite::kRewritten);
  EXPECT_EQ(text, "\xEF\xBB\xBFjunk<a n=\"xx\"/>");
}

// Whatever the scan cannot vouch for goes to the parser, untouched.
TEST(PlainXmlTest, LeavesAnythingElseToTheParser) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no markup", "x"},
      {"text before the root element", "<?pi?>x<a n=\"x\"/>"},
      {"a document type declaration", "<!DOCTYPE a><a n=\"x\"/>"},
      {"an entity reference", "<a n=\"x&e;\"/>"},
      {"an undeclared reference in a text", "<a n=\"x\">&e;</a>"},
      {"a reference without its end", "<a n=\"x\">&amp</a>"},
      {"a character reference to a character XML forbids", "<a n=\"x&#0;\"/>"},
      {"a character reference to a surrogate", "<a n=\"x&#xD800;\"/>"},
      {"a character reference beyond Unicode", "<a n=\"x&#x110000;\"/>"},
      {"a character reference with a capital X", "<a n=\"x&#X41;\"/>"},
      {"a control character", "<a n=\"x\">\x01</a>"},
      {"a NUL byte", std::string("<a n=\"x\">\0</a>", 13)},
      {"a prefix", "<r xmlns:p=\"u\"><p:a n=\"x\"/></r>"},
      {"a prefixed attribute", "<r xmlns:p=\"u\"><a p:n=\"x\"/></r>"},
      {"an empty default namespace", "<r xmlns=\"\"><a n=\"x\"/></r>"},
      {"the XML namespace as the default", "<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>"},
      {"a letter of the code page in a name", "<a\xE0 n=\"x\"/>"},
      {"an attribute twice", "<a n=\"x\" n='y'/>"},
      {"no blank between attributes", "<a n=\"x\"m=\"y\"/>"},
      {"a '<' in a value", "<a n=\"x<\"/>"},
      {"an end tag of another name", "<a n=\"x\"></b>"},
      {"an end tag of a longer name", "<a n=\"x\"></ab>"},
      {"an element left open", "<r><a n=\"x\"/>"},
      {"a second root element", "<a n=\"x\"/><a/>"},
      {"text after the root element", "<a n=\"x\"/>x"},
      {"']]>' in a text", "<r>]]><a n=\"x\"/></r>"},
      {"'--' in a comment", "<r><!-- - -- --><a n=\"x\"/></r>"},
      {"a comment that ends in '--->'", "<r><!-- x ---><a n=\"x\"/></r>"},
      {"version 1.1", "<?xml version=\"1.1\"?><a n=\"x\"/>"},
      {"a declaration without its version", "<?xml encoding=\"UTF-8\"?><a n=\"x\"/>"},
      {"a declaration not at the start", "<!--c--><?xml version=\"1.0\"?><a n=\"x\"/>"},
      {"an instruction named as the declaration", "<?XML version=\"1.0\"?><a n=\"x\"/>"},
      {"an instruction whose name begins with xml", "<?xml-model x?><a n=\"x\"/>"},
      {"an instruction without a blank after its name", "<r><?p\xE0?><a n=\"x\"/></r>"},
      {"an unterminated CDATA section", "<r><a n=\"x\"/><![CDATA[x</r>"},
      {"nesting deeper than the scan goes", NestedElements(201)},
      {"a control character far into a text",
       "<a n=\"x\">" + std::string(37, '\xE0') + "\n\t" + std::string(20, 'y') + "\x1F</a>"},
      {"a control character far into a value",
       "<a n=\"" + std::string(37, 'x') + "\r\n'" + std::string(20, '\xFF') + "\x0B\"/>"},
      {"a control character far into a value in single quotes",
       "<a n='" + std::string(37, 'x') + "\"" + std::string(20, '\x98') + "\x7F\x08'/>"},
      {"']]>' far into a text", "<a n=\"x\">" + std::string(45, ']') + "]]></a>"},
      {"'<' far into a value", "<a n=\"" + std::string(45, 'x') + "<\"/>"},
      {"more distinct names than libxml2's dictionary takes lightly",
       [] {
         // The elements e0 to e19999 are each plain by themselves; it is the number of different
         // names that has to turn the document away.
         std::string t = "<r>";
         for (int i = 0; i < 20000; ++i) t += "<e" + std::to_string(i) + "/>";
         return t + "</r>";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    DoubleX edit;
    EXPECT_EQ(edit.Run(text), PlainRewrite::kNotPlain);
    // Many cases have a value that would be doubled ahead of the offending part, such as text
    // after the root element. An equal text shows that no such edit is left behind when the scan
    // gives up later.
    EXPECT_EQ(Escaped(text), Escaped(c.text));
  }
}

TEST(PlainXmlTest, NestingUpToItsBoundIsPlain) {
  // The table above refuses 201 levels and this test accepts 200, which pins the bound from both
  // sides; a change of the bound must move both numbers.
  std::string text = NestedElements(200);
  DoubleX edit;
  EXPECT_EQ(edit.Run(text), PlainRewrite::kRewritten);
  // The closing quote is part of the search, so a doubled value does not match, while a single
  // value left as it was at some depth would.
  EXPECT_EQ(text.find("n=\"x\""), std::string::npos);
}

}  // namespace
}  // namespace textmason::test
