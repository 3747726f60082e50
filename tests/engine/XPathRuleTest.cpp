/*
 * Checks what an XPath rule makes of a text, from single replacements to limits on depth, size and
 * work. Most behaviour is set down as tables of cases that one parameterised test runs twice, once
 * through ApplyXPathRule and once on the whole document, expecting the same bytes from both. Later
 * tests call the same functions with generated documents, and a few use XPathRule, ApplyRules or
 * RulePipeline for counts and for lists of rules. Three endings are told apart throughout: a
 * changed text, a text returned untouched because it is not well-formed, and a RuleError for a bad
 * query or an exceeded limit.
 */
#include "engine/XPathRule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/ApplyRules.h"
#include "engine/RuleError.h"
#include "storage/ReplaceList.h"
#include "storage/XmlDocument.h"
#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// One row of the tables below. The members are set by position, in the order name, text, find,
// replace, query, ignoreCase, expected, and four of them are strings in a row, so a swapped pair
// still compiles.
struct XPathCase {
  const char* name;
  std::string text, find, replace, query;
  bool ignoreCase;
  // Compared byte for byte, so the spelling of the source counts, not just its meaning. Kept
  // characters keep their form unless the change would alter how they are read. Replacing w by ]
  // in "]w>" must give "]]&gt;", as "]]>" may not stand in text. Removing the w between a CR and
  // an LF gives CR CR LF, because a bare CR LF would turn two line breaks into one.
  std::string expected;
};

// Gives GoogleTest the name instead of a dump of the struct's bytes. The name is therefore what
// tells a failing row from its neighbours.
void PrintTo(const XPathCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the base class but a type that ties the tables to the one test body below. A new
// table needs only another instantiation with a prefix of its own, and its rows are then run both
// ways.
class XPathRuleCaseTest : public testing::TestWithParam<XPathCase> {};

// Queries made of names are answered piece by piece; every case must also come out the same
// with the whole document in memory.
TEST_P(XPathRuleCaseTest, GivesTheExpectedText) {
  const XPathCase& c = GetParam();
  EXPECT_EQ(ApplyXPathRule(c.text, c.find, c.replace, c.query, c.ignoreCase), c.expected);
  EXPECT_EQ(ApplyXPathRuleToWholeDocument(c.text, c.find, c.replace, c.query, c.ignoreCase),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Selection, XPathRuleCaseTest,
    testing::Values(XPathCase{"element text below a path",
                              "<Form><Textbox><Text>old</Text><Name>old</Name></Textbox>"
                              "<Label><Text>old</Text></Label></Form>",
                              "old", "new", "//Textbox/Text", false,
                              "<Form><Textbox><Text>new</Text><Name>old</Name></Textbox>"
                              "<Label><Text>old</Text></Label></Form>"},
                    XPathCase{"attribute values",
                              "<List><Item Name=\"old one\" Value=\"old\">old</Item>"
                              "<Item Name=\"bold\"/><Other Name=\"old\"/></List>",
                              "old", "new", "//Item/@Name", false,
                              "<List><Item Name=\"new one\" Value=\"old\">old</Item>"
                              "<Item Name=\"bnew\"/><Other Name=\"old\"/></List>"},
                    XPathCase{"text below the selected node, at any depth",
                              "<r><p>a<i>a</i><!--a--><?pi a?>a</p><q>a</q></r>", "a", "b", "//p",
                              false, "<r><p>b<i>b</i><!--a--><?pi a?>b</p><q>a</q></r>"},
                    XPathCase{"text nodes selected directly", "<r><p>ab</p><q>ab</q></r>", "b", "c",
                              "//q/text()", false, "<r><p>ab</p><q>ac</q></r>"},
                    XPathCase{"CDATA sections are text", "<r><![CDATA[a<b]]></r>", "<", ">", "//r",
                              false, "<r><![CDATA[a>b]]></r>"},
                    XPathCase{"nested selections process inner text twice", "<r><a>a</a></r>", "a",
                              "aa", "//*", false, "<r><a>aaaa</a></r>"},
                    XPathCase{"ignoring case inside nodes", "<r a=\"ABC\">aBc \xCC\xC8\xD0</r>",
                              "abc", "x", "//r | //r/@a", true, "<r a=\"x\">x \xCC\xC8\xD0</r>"},
                    XPathCase{"ignoring case with Cyrillic letters",
                              "<r>\xCC\xC8\xD0 \xEC\xE8\xF0</r>", "\xEC\xC8\xF0", "1", "//r", true,
                              "<r>1 1</r>"},
                    XPathCase{"case counts when not ignored", "<r>ABC abc</r>", "abc", "x", "//r",
                              false, "<r>ABC x</r>"},
                    XPathCase{"an entity reference is left as it is",
                              "<!DOCTYPE r [<!ENTITY e \"abc\">]>\n<r>abc&e;</r>", "abc", "x",
                              "//r", false, "<!DOCTYPE r [<!ENTITY e \"abc\">]>\n<r>x&e;</r>"}));

// Find and replace are decoded before use, the node's text by the parser. &amp; is decoded first
// and &lt; after it, so a find of &amp;lt; ends up as '<'. It matches the &lt; in the document,
// but not the document's &amp;lt;, which the parser reads as four characters. Numeric references
// are not decoded in a rule, so &#65; does not find an A. An empty find sets whole text nodes, and
// an element without a text node gains nothing.
INSTANTIATE_TEST_SUITE_P(
    RuleTexts, XPathRuleCaseTest,
    testing::Values(XPathCase{"&lt; in find matches <", "<p>a &lt; b</p>", "&lt;", "&amp;", "//p",
                              false, "<p>a &amp; b</p>"},
                    XPathCase{"&amp;lt; becomes <", "<p>a &lt; b &amp;lt;</p>", "&amp;lt;", "&gt;",
                              "//p", false, "<p>a > b &amp;lt;</p>"},
                    XPathCase{"other references stay as typed", "<p>&#65; A</p>", "&#65;", "x",
                              "//p", false, "<p>&#65; A</p>"},
                    XPathCase{"empty find sets every text node", "<a>x<b/>y</a>", "", "Z", "//a",
                              false, "<a>Z<b/>Z</a>"},
                    XPathCase{"empty find gives an empty element nothing", "<r><a/><a>q</a></r>",
                              "", "Z", "//a", false, "<r><a/><a>Z</a></r>"},
                    XPathCase{"the replacement is text, not markup", "<p>x</p>", "", "<b>", "//p",
                              false, "<p>&lt;b></p>"},
                    XPathCase{"the replacement is text in attributes too", "<p a=\"x\"/>", "x",
                              "\"<&", "//p/@a", false, "<p a=\"&quot;&lt;&amp;\"/>"},
                    XPathCase{"line breaks in node text are LF", "<r>a\r\nb</r>", "\n", "-", "//r",
                              false, "<r>a-b</r>"},
                    XPathCase{"CR LF finds nothing in node text", "<r>a\r\nb</r>", "\r\n", "-",
                              "//r", false, "<r>a\r\nb</r>"}));

// The document is taken to begin at the first '<', and what stands before it is carried over. If
// the rest is not well-formed, the whole text comes back unchanged and without an error, as a
// source file whose first '<' belongs to an include does. The texts with a NUL byte are built with
// an explicit length, since the constructor would otherwise stop at the NUL: the first has 8 bytes
// before it and 6 after, so 15.
INSTANTIATE_TEST_SUITE_P(
    TextBeforeMarkup, XPathRuleCaseTest,
    testing::Values(
        XPathCase{"kept when nothing is selected", "abc<r>x</r>", "x", "y", "//none", false,
                  "abc<r>x</r>"},
        XPathCase{"kept before a selection", "abc<r>x</r>", "x", "y", "//r", false, "abc<r>y</r>"},
        XPathCase{"a byte-order mark is kept", "\xEF\xBB\xBF<r>x</r>", "x", "y", "//r", false,
                  "\xEF\xBB\xBF<r>y</r>"},
        XPathCase{"the start of a source file with an include",
                  "// main.c\n#include <stdio.h>\nint main(void) { return x; }\n", "x", "y", "//*",
                  false, "// main.c\n#include <stdio.h>\nint main(void) { return x; }\n"},
        XPathCase{"kept when the only < is the last character", "abc<", "a", "b", "//r", false,
                  "abc<"},
        XPathCase{"kept when there is no markup", "plain text", "a", "b", "//r", false,
                  "plain text"},
        XPathCase{"a malformed document stays whole", "abc<r>x<y></r>", "x", "z", "//r", false,
                  "abc<r>x<y></r>"},
        XPathCase{"an empty text stays empty", "", "", "z", "//r", false, ""},
        // libxml2 may take a NUL byte for the end of the input.
        XPathCase{"a document followed by a NUL byte is no XML",
                  std::string("<r>x</r>\0after<", 15), "x", "y", "//r", false,
                  std::string("<r>x</r>\0after<", 15)},
        XPathCase{"a NUL byte in a start tag", std::string("<r\0>x</r>", 9), "x", "y", "//r", false,
                  std::string("<r\0>x</r>", 9)}));

// The result must look like its source outside the replaced characters: no declaration is added,
// line breaks keep their kind, and the bytes of a UTF-8 file or of the code page pass through.
// That includes 0x98, to which windows-1251 assigns no character. In the last row ignoring case
// makes 0xC0 match both letters 0xE0, so that only the reference between them is left.
INSTANTIATE_TEST_SUITE_P(
    SourceForm, XPathRuleCaseTest,
    testing::Values(
        XPathCase{"no declaration when the source had none", "<r>\n  <a>x</a>\n</r>\n", "x", "y",
                  "//a", false, "<r>\n  <a>y</a>\n</r>\n"},
        XPathCase{"the declaration as the source had it, whitespace kept",
                  "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\n"
                  "<r>\n\t<a> x </a>\n\n<b/></r>",
                  "zzz", "y", "//a", false,
                  "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\n"
                  "<r>\n\t<a> x </a>\n\n<b/></r>"},
        XPathCase{"CR LF line breaks come back as CR LF",
                  "<?xml version=\"1.0\"?>\r\n<r>\r\n  <a>x</a>\r\n</r>\r\n", "x", "y", "//a",
                  false, "<?xml version=\"1.0\"?>\r\n<r>\r\n  <a>y</a>\r\n</r>\r\n"},
        XPathCase{"a UTF-8 file comes through byte for byte",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\xD0\x98 \xD1\x8F x</r>\n", "x",
                  "y", "//r", false,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\xD0\x98 \xD1\x8F y</r>\n"},
        XPathCase{"every byte of the code page in a changed node",
                  "<r>\x80\x98\x9F\xA0\xB5\xC0\xFF x</r>", "x", "y", "//r", true,
                  "<r>\x80\x98\x9F\xA0\xB5\xC0\xFF y</r>"},
        // U+4E2D is written back as the reference &#20013; where its node changed.
        XPathCase{"characters beyond the code page in a changed node",
                  "<r t=\"a&#x4E2D;\">a&#x4E2D;b</r>", "a", "A", "//r | //r/@t", false,
                  "<r t=\"A&#x4E2D;\">A&#x4E2D;b</r>"},
        XPathCase{"characters beyond the code page elsewhere",
                  "<r><a t=\"&#x4E2D;\">&#x4E2D;</a><b>x</b></r>", "x", "y", "//b", false,
                  "<r><a t=\"&#x4E2D;\">&#x4E2D;</a><b>y</b></r>"},
        XPathCase{"a replacement of characters beyond the code page", "<r>\xE0&#x4E2D;\xE0</r>",
                  "\xC0", "", "//r", true, "<r>&#x4E2D;</r>"}));

// Shapes that matter when a document is read in pieces: attributes on the root itself, content
// beside the selection, and errors that come after a match. A text that ends too early or has two
// roots must come back untouched even though its a element was already read. In the nested row
// //a/a selects the second and third a, so the x doubles twice to "xxxx". A name without a prefix
// means no namespace in XPath, so a default namespace hides the elements.
INSTANTIATE_TEST_SUITE_P(
    PieceByPiece, XPathRuleCaseTest,
    testing::Values(
        XPathCase{"attributes of the root element and below", "<r a=\"x\"><r a=\"x\"/></r>", "x",
                  "y", "//r/@a", false, "<r a=\"y\"><r a=\"y\"/></r>"},
        XPathCase{"any attribute of a name", "<r n=\"x\"><a n=\"x\" m=\"x\"/>x</r>", "x", "y",
                  "//@n", false, "<r n=\"y\"><a n=\"y\" m=\"x\"/>x</r>"},
        XPathCase{"a path from the root", "<r><a>x</a><b><a>x</a></b></r>", "x", "y", "/r/a", false,
                  "<r><a>y</a><b><a>x</a></b></r>"},
        XPathCase{"a path from another root selects nothing", "<r><a>x</a><c></c></r>", "x", "y",
                  "/q/a", false, "<r><a>x</a><c></c></r>"},
        XPathCase{"names in a namespace are not selected", "<r xmlns=\"u\"><a>x</a></r>", "x", "y",
                  "//r/a", false, "<r xmlns=\"u\"><a>x</a></r>"},
        XPathCase{"a prefixed root element closes with its prefix",
                  "<p:r xmlns:p=\"u\"><q><a>x</a></q><p:b p:c=\"x\"/><a>x</a></p:r>", "x", "y",
                  "//q/a", false,
                  "<p:r xmlns:p=\"u\"><q><a>y</a></q><p:b p:c=\"x\"/><a>x</a></p:r>"},
        XPathCase{"nested selections", "<r><a><a><a>x</a></a></a></r>", "x", "xx", "//a/a", false,
                  "<r><a><a><a>xxxx</a></a></a></r>"},
        XPathCase{"a root element without content", "<r a=\"x\"/>", "x", "y", "//r/@a", false,
                  "<r a=\"y\"/>"},
        XPathCase{"a root element with text only", "<r a=\"x\">x</r>", "x", "y", "//r/@a", false,
                  "<r a=\"y\">x</r>"},
        XPathCase{"everything beside the root element",
                  "<?xml version=\"1.0\"?>\r\n<!--c x-->\r\n<?pi x?>\r\n<r>\r\n  <a>x</a>\r\n"
                  "</r>\r\n<!--after x-->",
                  "x", "y", "//r/a", false,
                  "<?xml version=\"1.0\"?>\r\n<!--c x-->\r\n<?pi x?>\r\n<r>\r\n  <a>y</a>\r\n"
                  "</r>\r\n<!--after x-->"},
        XPathCase{"every kind of content of the root element",
                  "<r><!--x--><?p x?><![CDATA[x]]><a>x</a>x<c></c></r>", "x", "y", "//r/a", false,
                  "<r><!--x--><?p x?><![CDATA[x]]><a>y</a>x<c></c></r>"},
        XPathCase{"characters beyond the code page beside a selection",
                  "<r><a t=\"&#x4E2D;\">\x98x&#x4E2D;</a></r>", "x", "y", "//r/a", false,
                  "<r><a t=\"&#x4E2D;\">\x98y&#x4E2D;</a></r>"},
        XPathCase{"names with dots and hyphens", "<r><a.b-c d.e=\"x\"/></r>", "x", "y",
                  "//r/a.b-c/@d.e", false, "<r><a.b-c d.e=\"y\"/></r>"},
        XPathCase{"a document type declaration",
                  "<!DOCTYPE r [<!ENTITY e \"x\">]><r><a>x&e;</a></r>", "x", "y", "//r/a", false,
                  "<!DOCTYPE r [<!ENTITY e \"x\">]><r><a>y&e;</a></r>"},
        XPathCase{"a document that ends too early", "junk<r><a>x</a>", "x", "y", "//r/a", false,
                  "junk<r><a>x</a>"},
        XPathCase{"a document with two roots", "<r><a>x</a></r><r/>", "x", "y", "//r/a", false,
                  "<r><a>x</a></r><r/>"}));

// Everything but the changed texts comes back byte for byte.
INSTANTIATE_TEST_SUITE_P(
    ByteExact, XPathRuleCaseTest,
    testing::Values(
        XPathCase{
            "namespace declarations stay among the attributes",
            "<r b=\"x\" xmlns:p=\"u\" p:a=\"x\" xmlns=\"v\"><c xmlns:q=\"w\" d=\"x\">x</c></r>",
            "x", "y", "//@d", false,
            "<r b=\"x\" xmlns:p=\"u\" p:a=\"x\" xmlns=\"v\"><c xmlns:q=\"w\" d=\"y\">x</c></r>"},
        XPathCase{"prefixed names", "<p:r xmlns:p=\"u\" p:a=\"x\"><p:b p:a=\"x\">x</p:b></p:r>",
                  "x", "y", "//@*", false,
                  "<p:r xmlns:p=\"u\" p:a=\"y\"><p:b p:a=\"y\">x</p:b></p:r>"},
        XPathCase{"line breaks and tabs inside tags and unchanged values",
                  "<r\n\tb = 'x\tx\r\nx'\r\n  a=\"x\"\n><a\n>x</a\n></r\n>", "x", "y", "//@a",
                  false, "<r\n\tb = 'x\tx\r\nx'\r\n  a=\"y\"\n><a\n>x</a\n></r\n>"},
        // A parser reads each blank and line break of a value as a space: those a rule left stay.
        XPathCase{"a changed value whose blanks are read as spaces", "<r a=\"x\tx\r\nx\"/>", "x",
                  "y", "//@a", false, "<r a=\"y\ty\r\ny\"/>"},
        XPathCase{"the layout of a document type declaration",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n  <!ENTITY e \"x\">\n"
                  "  <!-- a comment with ] and > -->\n  <!ATTLIST r a CDATA 'x>]'>\n]>\n"
                  "<r a=\"x\">&e;x</r>\n",
                  "x", "y", "//r/@a", false,
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n  <!ENTITY e \"x\">\n"
                  "  <!-- a comment with ] and > -->\n  <!ATTLIST r a CDATA 'x>]'>\n]>\n"
                  "<r a=\"y\">&e;x</r>\n"},
        XPathCase{"blank lines between the declaration, comments and the root element",
                  "<?xml version=\"1.0\"?>\n\n<!-- c -->\n\n\n<?pi x?>\n<r>\n\n  <a>x</a>\n\n</r>"
                  "\n\n<!-- end -->\n\n",
                  "x", "y", "//r/a", false,
                  "<?xml version=\"1.0\"?>\n\n<!-- c -->\n\n\n<?pi x?>\n<r>\n\n  <a>y</a>\n\n</r>"
                  "\n\n<!-- end -->\n\n"},
        // Two sections in a row are one node; "]]>" in a new text is split across two sections.
        XPathCase{"CDATA sections stay CDATA sections",
                  "<r><a><![CDATA[x<&]]></a><a><![CDATA[\nx]]><![CDATA[x]]></a>"
                  "<b><![CDATA[x]]></b></r>",
                  "x", "]]>", "//r/a", false,
                  "<r><a><![CDATA[]]]]><![CDATA[><&]]></a>"
                  "<a><![CDATA[\n]]]]><![CDATA[>]]]]><![CDATA[>]]></a><b><![CDATA[x]]></b></r>"},
        XPathCase{"entity references stay, references to replaced characters go",
                  "<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r a=\"x&e;&#120;\">x&e;&amp;x&#x78;</r>", "x",
                  "y", "//r | //r/@a", false,
                  "<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r a=\"y&e;y\">y&e;&amp;yy</r>"},
        XPathCase{"characters the code page cannot hold",
                  "<r><a t=\"&#x4E2D;x\">&#20013;x&#x4e2d;</a><b>&#x4E2D;</b></r>", "x", "y",
                  "//a | //a/@t", false,
                  "<r><a t=\"&#x4E2D;y\">&#20013;y&#x4e2d;</a><b>&#x4E2D;</b></r>"},
        XPathCase{"both quotes", "<r><a b='x\"' c=\"x'\"/></r>", "x", "'\"", "//a/@b | //a/@c",
                  false, "<r><a b='&apos;\"\"' c=\"'&quot;'\"/></r>"},
        XPathCase{"escaping as little as needed", "<r a=\"x\">x</r>", "x", "<&>\t\r\n\"",
                  "//r | //r/@a", false,
                  "<r a=\"&lt;&amp;>&#9;&#13;&#10;&quot;\">&lt;&amp;>\t&#13;\n\"</r>"},
        XPathCase{"a > after ]] in text", "<r><a>x</a></r>", "x", "]]>]>", "//r/a", false,
                  "<r><a>]]&gt;]></a></r>"},
        XPathCase{"line breaks of a CR LF file in a changed text",
                  "<?xml version=\"1.0\"?>\r\n<r>\r\n  <a>x\r\ny</a>\r\n</r>\r\n", "x", "z\n",
                  "//r/a", false,
                  "<?xml version=\"1.0\"?>\r\n<r>\r\n  <a>z\r\n\r\ny</a>\r\n</r>\r\n"},
        XPathCase{"a byte-order mark before the declaration",
                  "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><a>x</a></r>\n", "x",
                  "y", "//r/a", false,
                  "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><a>y</a></r>\n"},
        XPathCase{"a text that is not XML", "if (a < b && x) { c = d > e; }", "x", "y", "//*",
                  false, "if (a < b && x) { c = d > e; }"},
        // A value declared as anything but CDATA is read with its spaces collapsed.
        XPathCase{"values of tokenised attributes",
                  "<!DOCTYPE r [<!ATTLIST r a NMTOKENS #IMPLIED>]><r a=\"  x   y \" b=\" x \"/>",
                  "x", "z", "//r/@a | //r/@b", false,
                  "<!DOCTYPE r [<!ATTLIST r a NMTOKENS #IMPLIED>]><r a=\"z y\" b=\" z \"/>"},
        // The first changed value moves the start tag's source, and with it the element's
        // name, under the result after a text that shrank.
        XPathCase{"tokenised attributes after a text that shrank",
                  "<!DOCTYPE r [<!ATTLIST element a NMTOKENS #IMPLIED b NMTOKENS #IMPLIED>]>"
                  "<r><t>&#120;</t><element a=\" x  x \" b=\" x \"/></r>",
                  "x", "z", "//r/t | //element/@*", false,
                  "<!DOCTYPE r [<!ATTLIST element a NMTOKENS #IMPLIED b NMTOKENS #IMPLIED>]>"
                  "<r><t>z</t><element a=\"z z\" b=\"z\"/></r>"},
        XPathCase{"an empty value", "<r a=\"\"><b/></r>", "", "z", "//@a", false,
                  "<r a=\"z\"><b/></r>"},
        XPathCase{"a text that comes back to what it was", "<r><a>&#120;</a></r>", "x", "x",
                  "//r/a", false, "<r><a>&#120;</a></r>"},
        XPathCase{"Cyrillic names",
                  "<\xCA\xEE\xF0\xE5\xED\xFC \xE8\xEC\xFF=\"x\">x</\xCA\xEE\xF0\xE5\xED\xFC>", "x",
                  "y", "//@\xE8\xEC\xFF | //*", false,
                  "<\xCA\xEE\xF0\xE5\xED\xFC \xE8\xEC\xFF=\"y\">y</\xCA\xEE\xF0\xE5\xED\xFC>"}));

// In a text that a rule changed, the source of every character that it did not replace stays as
// it was (references, line breaks, CDATA sections); only the replaced places are written anew.
INSTANTIATE_TEST_SUITE_P(
    UntouchedSource, XPathRuleCaseTest,
    testing::Values(
        XPathCase{"references around the replaced places",
                  "<r><a>w &lt;div align=\"center\"&gt; w</a></r>", "w", "W", "//a", false,
                  "<r><a>W &lt;div align=\"center\"&gt; W</a></r>"},
        XPathCase{"character references, decimal and hexadecimal",
                  "<r><a>w&#65;&#x42;w&amp;&quot;&apos;w&#x4E2D;</a></r>", "w", "W", "//a", false,
                  "<r><a>W&#65;&#x42;W&amp;&quot;&apos;W&#x4E2D;</a></r>"},
        XPathCase{"replaced places next to each other and references",
                  "<r><a>&lt;w&gt;w&lt;ww&gt;</a></r>", "w", "W", "//a", false,
                  "<r><a>&lt;W&gt;W&lt;WW&gt;</a></r>"},
        XPathCase{"a reference to a replaced character is written anew",
                  "<r><a>x&#119;y &#x77;&gt;</a></r>", "w", "W", "//a", false,
                  "<r><a>xWy W&gt;</a></r>"},
        XPathCase{"line breaks of every kind in a file with LF", "<r>\n<a>w\r\nw\rw\nw</a>\n</r>",
                  "w", "W", "//a", false, "<r>\n<a>W\r\nW\rW\nW</a>\n</r>"},
        XPathCase{"CR LF in a CDATA section",
                  "<r>\n<a><![CDATA[w\r\n<line> &amp;\r\nw]]></a>\n</r>", "w", "W", "//a",
                  false, "<r>\n<a><![CDATA[W\r\n<line> &amp;\r\nW]]></a>\n</r>"},
        XPathCase{"CDATA sections in a row stay apart",
                  "<r><a><![CDATA[w ab]]><![CDATA[cd w]]></a></r>", "w", "W", "//a", false,
                  "<r><a><![CDATA[W ab]]><![CDATA[cd W]]></a></r>"},
        XPathCase{"references and blanks of an attribute value",
                  "<r a=\"w&#9;&lt;x&gt;\tw&#10;\r\nw\"/>", "w", "W", "//r/@a", false,
                  "<r a=\"W&#9;&lt;x&gt;\tW&#10;\r\nW\"/>"},
        XPathCase{"a new text escaped as far as it needs between references",
                  "<r><a>w&gt;w&#38;</a></r>", "w", "<", "//a", false,
                  "<r><a>&lt;&gt;&lt;&#38;</a></r>"},
        XPathCase{"a new & before a kept reference", "<r><a>w&gt;</a></r>", "w", "&", "//a",
                  false, "<r><a>&amp;&gt;</a></r>"},
        XPathCase{"a kept > after a new ]]", "<r><a>]w></a></r>", "w", "]", "//a", false,
                  "<r><a>]]&gt;</a></r>"},
        XPathCase{"a kept CR and LF that a removed character kept apart",
                  "<r><a>&amp;\rw\n</a></r>", "w", "", "//a", false,
                  "<r><a>&amp;\r\r\n</a></r>"}));

// Two kinds of query are refused: those that do not parse, such as //[, and those that parse but
// give a number or a string, such as count(//a), where a rule needs nodes.
TEST(XPathRuleTest, RejectedQueriesThrowNamingTheQuery) {
  for (const char* query : {"//[", "count(//a)", "string(/r)", "//a[", "1 + 1"}) {
    // The second text would be left alone by any valid query. The error is still expected, so a
    // bad query shows itself even on files that are not XML.
    for (const char* text : {"<r><a>x</a></r>", "not XML"}) {
      SCOPED_TRACE(testing::Message() << query << " on " << text);
      try {
        ApplyXPathRule(text, "x", "y", query, true);
        // Reached only if the call did not throw. ADD_FAILURE records the failure and lets the
        // loop go on to the next query.
        ADD_FAILURE() << "no error";
      } catch (const RuleError& error) {
        EXPECT_THAT(error.what(), HasSubstr(query));
        EXPECT_THAT(error.what(), Not(HasSubstr("unknown error"))) << "gives libxml2's reason";
      }
    }
  }
}

// Reserves the full length first, so that the megabytes built below are copied once. Zero times
// gives an empty string. The count is unsigned, so a negative depth handed in would become a huge
// number.
std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A small document whose text would be gigabytes if its entities were expanded.
TEST(XPathRuleTest, EntityExpansionBombEndsWithAnError) {
  // The entity holds 204,800 bytes and is used 20,000 times, which would come to about 4 GB. The
  // document itself is some 265 KB, so its size alone gives no hint of the cost.
  const std::string declaration =
      "<!DOCTYPE r [<!ENTITY e \"" + std::string(200 * 1024, 'x') + "\">]>";
  const std::string uses = Repeat("&e;", 20000);
  // The same uses once as element content and once in an attribute value, since a parser handles
  // entities differently in the two places.
  const std::string texts[] = {
      declaration + "<r>" + uses + "</r>",
      declaration + "<r a=\"" + uses + "\"/>",
  };
  for (const std::string& text : texts) {
    // The queries ask for elements, texts, attributes, a string value and the document node. An
    // error is expected even where a query selects nothing, as //@a does on the first text, so the
    // refusal cannot depend on what is selected.
    for (const char* query : {"//r", "//text()", "//@a", "//r[string-length(.) > 0]", "/"}) {
      SCOPED_TRACE(query);
      try {
        ApplyXPathRule(text, "x", "y", query, true);
        ADD_FAILURE() << "no error";
      } catch (const RuleError& error) {
        // The shared beginning of "entity" and "entities", so the check accepts either word and is
        // not tied to the exact message.
        EXPECT_THAT(error.what(), HasSubstr("entit"));
      }
    }
  }
}

// Builds a declaration in which l0 is "lol" and each further entity refers ten times to the one
// before. l1 stands for 10 copies and l2 for 100, so l9 stands for a billion copies, or 3 GB. The
// argument is the root element that makes use of them.
std::string Laughs(const std::string& use) {
  std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" +
              Repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">";
  }
  return laughs + "]>" + use;
}

// Entities nested to a billion laughs are refused for their expansion, in text and in attribute
// values, and never expanded; entities that refer to themselves are no well-formed XML.
TEST(XPathRuleTest, EntityExpansionIsALimitAndLoopsAreMalformed) {
  for (const std::string& text : {Laughs("<r>&l9;</r>"), Laughs("<r a=\"&l9;\"/>")}) {
    // Traces the text from the end of the declaration on, which leaves just the root element. The
    // entity values contain no "]>", so the first match is the right one.
    SCOPED_TRACE(text.substr(text.find("]>")));
    for (const char* query : {"//r", "//text()", "//r/@a"}) {
      try {
        ApplyXPathRule(text, "lol", "x", query, true);
        ADD_FAILURE() << "no error";
      } catch (const RuleError& error) {
        // The message has to name the limit. A general parse error would not do, because malformed
        // documents are meant to come back unchanged instead of failing.
        EXPECT_THAT(error.what(), HasSubstr("limit on entity expansion"));
      }
    }
  }
  // Here a leads to b and b back to a. XML forbids such recursion, so this is an error of form,
  // not of size.
  const std::string loop = "<!DOCTYPE r [<!ENTITY a \"x&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>";
  for (const char* query : {"//r", "//text()"}) {
    // Unchanged text and no exception, in contrast to the nested entities above. The x inside the
    // declaration of a stays as well.
    EXPECT_EQ(ApplyXPathRule(loop, "x", "y", query, true), loop);
  }
}

// Tries several ways by which a document can point to another file, and checks that the content of
// that file appears neither in a result nor in an error message.
TEST(XPathRuleTest, ExternalEntitiesAreNeverLoaded) {
  TempDir dir;
  const std::string secret = "TOP-SECRET-4711";
  // The files really exist and can be read, so the test cannot pass just because loading failed.
  // They are a plain text, a declaration of the entity s, and a small XML document.
  WriteFile(dir / "secret.txt", secret);
  WriteFile(dir / "secret.dtd", "<!ENTITY s \"" + secret + "\">");
  WriteFile(dir / "secret.xml", "<s>" + secret + "</s>");
  // File names are appended to this without a separator, so the URLs reach the files written above
  // only if dir.Path() ends with one.
  const std::string url = "file://" + dir.Path();
  // In order: an entity for the text file, one for the XML file, a parameter entity that would
  // pull in the declaration of s, an external subset that would do the same, and an XInclude
  // element.
  const std::string texts[] = {
      "<!DOCTYPE r [<!ENTITY s SYSTEM \"" + url + "secret.txt\">]><r>a&s;b</r>",
      "<!DOCTYPE r [<!ENTITY s SYSTEM \"" + url + "secret.xml\">]><r>a&s;b</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "secret.dtd\"> %p;]><r>a&s;b</r>",
      "<!DOCTYPE r SYSTEM \"" + url + "secret.dtd\"><r a=\"&s;\">a&s;b</r>",
      "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\">a<xi:include href=\"" + url +
          "secret.txt\" parse=\"text\"/>b</r>",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // With an empty find the selected texts are set to "a". The four queries reach the content
    // through the element, its texts, its attributes and every kind of node.
    for (const char* query : {"//r", "//text()", "//@*", "//node()"}) {
      std::string result;
      // A document that is refused and one that passes are both acceptable. After an error the
      // result stays empty and the message is searched instead, as it could quote what the parser
      // read.
      try {
        result = ApplyXPathRule(text, "", "a", query, false);
      } catch (const RuleError& error) {
        EXPECT_THAT(error.what(), Not(HasSubstr(secret)));
      }
      EXPECT_THAT(result, Not(HasSubstr(secret))) << query;
    }
    // Text that an entity brought in would be part of the element's string value.
    try {
      // The queries above might overwrite a loaded text and so hide it. Here r is selected only if
      // its string value contains the marker, and then its "a" would turn into LEAK. If nothing
      // was loaded, the condition is false and the text comes out without that word.
      EXPECT_THAT(ApplyXPathRule(text, "a", "LEAK", "//r[contains(., 'TOP-SECRET')]", false),
                  Not(HasSubstr("LEAK")));
    } catch (const RuleError& error) {
      EXPECT_THAT(error.what(), Not(HasSubstr(secret)));
    }
  }
}

TEST(XPathRuleTest, RulesOfAPassWorkOnEachOthersResults) {
  // Five rules chained so that a missing or reordered step shows in the final text.
  ReplaceList list;
  list.Rules = {
      {"a[nu]b", "c", "//p", true},        // markers expand: node text has LF line breaks
      {"c", "d", "//p", true},             // sees the first rule's result
      {"p>", "q>", "", true},              // a plain rule after them sees the serialisation
      {"d", "e", "//p", false},            // unchecked
      {"&lt;", "&amp;", "//q", true},      // the plain rule made q elements
  };
  // The first rule finds a, a line break and b, since the parser reads CR LF as LF, and leaves "c
  // &lt;". The second makes it "d &lt;". The plain rule then renames both tags from p to q by
  // their last two characters. The fourth rule would change d to e but is unchecked. The last
  // finds the '<' in the new q element and writes '&', which is serialised as &amp;. The text
  // before the markup stays.
  EXPECT_EQ(ApplyRules(list, "junk<r><p>a\r\nb &lt;</p></r>", true), "junk<r><q>d &amp;</q></r>");
}

// The rule is named by its number in the list, unchecked rules counted, before any text runs.
TEST(XPathRuleTest, PassWithARejectedQueryThrowsNamingTheRule) {
  ReplaceList list;
  // The second and third rules have the same bad query, but the second is unchecked. The message
  // must therefore skip it as a cause and still count it, which gives the number 3 and not 2.
  list.Rules = {{"a", "b", "", true}, {"x", "y", "//[", false}, {"x", "y", "//[", true}};
  try {
    // Constructing the pipeline is enough to throw, with no text given. A bad list is thus noticed
    // before a first file could be changed.
    RulePipeline pipeline(list, true);
    ADD_FAILURE() << "no error";
  } catch (const RuleError& error) {
    EXPECT_THAT(error.what(), testing::StartsWith("Rule 3: invalid XPath query '//[': "));
  }
  // This query parses but gives a number. It is refused as well, even though the text it would
  // work on is empty.
  list.Rules[2].XPath = "count(//a)";
  EXPECT_THROW(ApplyRules(list, "", true), RuleError);
  // Once unchecked, the rule with the bad query no longer matters, and the plain first rule alone
  // turns a into b.
  list.Rules[2].Checked = false;
  EXPECT_EQ(ApplyRules(list, "<r>a</r>", true), "<r>b</r>");
}

// --- Limits -------------------------------------------------------------------------------------

constexpr size_t kOverTenMegabytes = 11 * 1000 * 1000;

// Wraps inner in the given number of a elements, so an element inside it adds one more level:
// Nested(300, ...) around a b element is 301 deep.
std::string Nested(int depth, const std::string& inner) {
  return Repeat("<a>", depth) + inner + Repeat("</a>", depth);
}

// The whole document's result is written over its source: texts that grow push the result ahead
// of the source still to be read, texts that shrink let it catch up, and a result that outgrows
// the source's memory moves to its own. Both ways of answering give the expected bytes.
TEST(XPathRuleTest, ResultsLongerOrShorterThanTheirSourceComeOutWhole) {
  // A piece of source with what the rule is expected to make of it, so that the document and its
  // expected result can be built from the same list.
  struct Text {
    std::string source, result;  // of "q" by "QQ"
  };
  // Doubles from 1,000 to 2,000 bytes, which puts the result 1,000 bytes further ahead of its
  // source.
  const Text grows{Repeat("q", 1000), Repeat("QQ", 1000)};
  // Each reference is 6 bytes long and reads as q, so 1,200 bytes of source shrink to 400 and the
  // result falls back by 800.
  const Text shrinks{Repeat("&#113;", 200), Repeat("QQ", 200)};
  // Contains no q, so it has to be moved along as it is, by whatever distance the texts before it
  // have opened up.
  const Text unchanged{std::string(1000, 'u'), std::string(1000, 'u')};
  // Each text `times` times, in order.
  const auto texts = [](std::initializer_list<std::pair<const Text*, int>> runs) {
    // Expands pairs of a text and a count into a flat list, so that the cases can be written as
    // runs. The texts are copied; the pointers only need to last for the call.
    std::vector<Text> all;
    for (const auto& [text, times] : runs) all.insert(all.end(), times, *text);
    return all;
  };
  // The first case opens a gap of 1,000 bytes, carries 100 unchanged texts across it and closes it
  // with ten that lose 800 each. The second gains 40,000 bytes of room and then needs 80,000. The
  // third adds 1,000 bytes 3,000 times, so about 3 MB on a source of about 6 MB.
  const struct {
    const char* name;
    std::vector<Text> texts;
  } cases[] = {
      {"a text that grows, a long stretch, then texts that shrink",
       texts({{&grows, 1}, {&unchanged, 100}, {&shrinks, 10}, {&grows, 1}})},
      {"texts that shrink, then texts that grow", texts({{&shrinks, 50}, {&grows, 80}})},
      {"texts that grow by more than the source's memory holds", texts({{&grows, 3000}})},
  };
  // Each text as an element's text and as the value of its attribute, changed or not.
  const auto document = [](const std::vector<Text>& all, bool valuesChanged, bool textsChanged) {
    // Builds the source when both flags are false and the expected result otherwise. As one
    // function writes both, they can differ in nothing but the replaced places.
    std::string text = "<?xml version=\"1.0\"?>\n<r>\n";
    for (const Text& t : all) {
      text += "  <a b=\"" + (valuesChanged ? t.result : t.source) + "\">" +
              (textsChanged ? t.result : t.source) + "</a>\n";
    }
    return text + "</r>\n";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = document(c.texts, false, false);
    // The flag says whether the query also selects the attribute b. The first two queries must
    // leave the values in their source form, while the third changes values and texts and so
    // doubles the shifts.
    for (const auto& [query, values] : {std::pair{"//r/a", false}, std::pair{"//a", false},
                                        std::pair{"//r/a | //a/@b", true}}) {
      SCOPED_TRACE(query);
      const std::string expected = document(c.texts, values, true);
      // The texts are compared outside the macro, because EXPECT_EQ would print megabytes on a
      // failure.
      EXPECT_TRUE(ApplyXPathRule(text, "q", "QQ", query, false) == expected);
      EXPECT_TRUE(ApplyXPathRuleToWholeDocument(text, "q", "QQ", query, false) == expected);
    }
  }
}

// A start tag longer than libxml2 looks ahead by default, in a thousand attributes (libxml2
// compares each attribute's name with all before it).
std::string LongStartTag() {
  // Each value has 11,000 bytes, so the loop below passes 11 MB with its thousandth attribute.
  // Fewer and longer values would test the limit on a value instead of the one on a tag.
  const std::string value(kOverTenMegabytes / 1000, 'v');
  std::string tag = "<r";
  for (int i = 0; tag.size() < kOverTenMegabytes; ++i) {
    // The running number keeps the names apart, as XML does not allow an attribute twice in a tag.
    tag += " a" + std::to_string(i) + "=\"" + value + "\"";
  }
  return tag + "><b>q</b></r>";
}

// Well-formed documents that libxml2's default limits refuse: the limits are lifted, and a rule
// changes them as any other, piece by piece and whole.
TEST(XPathRuleTest, LimitsOfTheParserAreLiftedForWellFormedDocuments) {
  // Holds no q, so the q that the rule replaces can be found from the end of the document in each
  // case.
  const std::string big(kOverTenMegabytes, 'x');
  const struct {
    const char* name;
    std::string text;
    const char* query;
  } cases[] = {
      {"elements nested 300 deep", Nested(300, "<b>q</b>"), "//a/b"},
      {"elements nested 2,048 deep", Nested(2047, "<b>q</b>"), "//a/b"},
      {"a text of 11 MB", "<r><b>" + big + "q</b></r>", "//r/b"},
      {"a CDATA section of 11 MB", "<r><b><![CDATA[" + big + "q]]></b></r>", "//r/b"},
      {"an attribute value of 11 MB", "<r><b a=\"" + big + "\">q</b></r>", "//r/b"},
      {"an attribute value of 11 MB on the root element", "<r a=\"" + big + "\"><b>q</b></r>",
       "//r/b"},
      {"a comment of 11 MB", "<r><!--" + big + "--><b>q</b></r>", "//r/b"},
      {"a processing instruction of 11 MB", "<r><?p " + big + "?><b>q</b></r>", "//r/b"},
      {"a name of 60,000 characters", "<r><" + std::string(60000, 'n') + "/><b>q</b></r>", "//r/b"},
      {"a start tag of 11 MB", LongStartTag(), "//r/b"},
      {"a text of 11 MB after a document type declaration",
       "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;" + big + "<b>q</b></r>", "//r/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = c.text;
    // The last q is the selected one in every case. Comparing the full text also shows that the
    // megabytes around it came through unchanged.
    expected[expected.rfind('q')] = 'Q';
    EXPECT_TRUE(ApplyXPathRule(c.text, "q", "Q", c.query, false) == expected);
    EXPECT_TRUE(ApplyXPathRuleToWholeDocument(c.text, "q", "Q", c.query, false) == expected);
  }
}

// What a limit still refuses ends the rule with an error that names the limit.
TEST(XPathRuleTest, RefusalsForALimitAreErrorsThatNameIt) {
  const std::string big(kOverTenMegabytes, 'x');
  // Entities that the document never uses expand to 200 MB, more than its size allows.
  std::string entities = "<!DOCTYPE r [<!ENTITY e0 \"" + std::string(1000, 'x') + "\">";
  // e0 holds 1,000 characters, e1 takes it 1,000 times for 1 MB, and e2 takes e1 200 times. The
  // declarations themselves need only a few kilobytes.
  entities += "<!ENTITY e1 \"" + Repeat("&e0;", 1000) + "\">";
  entities += "<!ENTITY e2 \"" + Repeat("&e1;", 200) + "\">]>";
  // Counterparts of the cases above that sit just past what is lifted, or inside the document type
  // declaration. 2,048 levels pass there and 2,049 fail here. A name of 60,000 characters passes
  // as an element but not in the declaration.
  const struct {
    const char* name;
    std::string text;
    const char* limit;
  } cases[] = {
      {"elements nested 2,049 deep", Nested(2048, "<b>q</b>"), "elements nested deeper than 2048"},
      {"a comment of 11 MB in the document type declaration",
       "<!DOCTYPE r [<!--" + big + "-->]><r><b>q</b></r>", "the length of a comment"},
      {"a name of 60,000 characters in the document type declaration",
       "<!DOCTYPE " + std::string(60000, 'r') + "><r><b>q</b></r>",
       "the length of a name or literal"},
      {"entities declared beyond reason, with a text of 11 MB",
       entities + "<r>" + big + "<b>q</b></r>", "entities expand to more than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both functions have the same type, so they can stand in one list. Called through a pointer
    // they get no default arguments, hence all five are passed.
    for (const auto apply : {ApplyXPathRule, ApplyXPathRuleToWholeDocument}) {
      try {
        apply(c.text, "q", "Q", "//r/b", false);
        ADD_FAILURE() << "no error";
      } catch (const RuleError& error) {
        // The message must contain the phrase for this particular limit. A refusal for some other
        // reason would fail here even though it is an error too.
        EXPECT_THAT(error.what(), HasSubstr(c.limit));
      }
    }
  }
}

// A reading piece by piece that a limit stopped starts again with the limit lifted: what the first
// reading replaced is not counted twice.
TEST(XPathRuleTest, ReplacementsOfAReadingStartedAgainCountOnce) {
  // The query selects an attribute of the root, which is read and replaced before the nesting
  // below it is met.
  XPathRule rule("q", "Q", "//r/@n", false);
  // The 300 levels stop the first reading after that replacement. If its count were kept, the
  // second reading would bring the total to 2.
  const std::string text = "<r n=\"q\">" + Nested(300, "<b>q</b>") + "</r>";
  std::string expected = text;
  // The first q is the attribute's value. The one deep inside is not selected and must stay.
  expected[expected.find('q')] = 'Q';
  EXPECT_TRUE(rule.Apply(text) == expected);
  EXPECT_EQ(rule.Replacements(), 1u);
}

// A document that is not well-formed stays as it is, even where a limit met it first.
TEST(XPathRuleTest, MalformedDocumentsBeyondALimitStay) {
  const std::string big(kOverTenMegabytes, 'x');
  // The errors of form are an element left open, an end tag too many and an end tag of another
  // name. Each stands at the end, behind 11 MB or 300 levels, so a limit is reached first. A
  // RuleError for the limit would escape from the call and fail the test.
  for (const std::string& text : {"<r>" + big + "<b>q</b>", Nested(300, "<b>q</b>") + "</a>",
                                  "<r a=\"" + big + "\"><b>q</b></c>"}) {
    EXPECT_TRUE(ApplyXPathRule(text, "q", "Q", "//b", false) == text);
  }
}

// 250 nested elements, each with entities worth 100 KB of text: a query that takes the string
// value of every element would read 3 GB.
std::string DeepEntityText() {
  // a holds 1,000 characters and b takes it 100 times, so each use of b is worth 100 KB while its
  // source is 3 bytes.
  std::string text = "<!DOCTYPE r [<!ENTITY a \"" + std::string(1000, 'x') + "\">" +
                     "<!ENTITY b \"" + Repeat("&a;", 100) + "\">]><r>";
  // An element's string value includes those of the elements inside it. The innermost z is worth
  // 100 KB and the outermost 250 times that, so together they come to 100 KB times 31,375, about
  // 3.1 GB. The b element stands outside the nesting and can be reached without any of it.
  return text + Repeat("<z>&b;", 250) + Repeat("</z>", 250) + "<b>q</b></r>";
}

// Quadratic queries end with an error within a bound of work in proportion to the document.
TEST(XPathRuleTest, QueriesThatTakeTooMuchWorkEndWithAnError) {
  // 20,000 elements, each of which makes the first query count all 20,000 again. That is 400
  // million visits for a document of about 160 KB.
  const std::string many = "<r>" + Repeat("<a>x</a>", 20000) + "<b>q</b></r>";
  // The two queries meet two different bounds, one on the steps of the evaluation and one on the
  // text read for string values. Each also selects b, so an answer would have changed the text.
  const struct {
    std::string text;
    const char* query;
    const char* bound;
  } cases[] = {
      {many, "//a[count(//a) > 1] | //b", "steps allowed for this document"},
      {DeepEntityText(), "//z[contains(., 'q')] | //b", "in their string values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    try {
      ApplyXPathRule(c.text, "q", "Q", c.query, false);
      ADD_FAILURE() << "no error";
    } catch (const RuleError& error) {
      // Beside the bound the message has to quote the query, as that is what the user has to
      // change.
      EXPECT_THAT(error.what(), HasSubstr(c.bound));
      EXPECT_THAT(error.what(), HasSubstr(c.query));
    }
  }
  // Queries that take no string values are answered on the same document.
  const std::string text = DeepEntityText();
  std::string expected = text;
  // The q in the b element is the sole one after the declaration, and the last in the text.
  expected[expected.rfind('q')] = 'Q';
  EXPECT_EQ(ApplyXPathRule(text, "q", "Q", "//r/b", false), expected);
  // The parent step and the union make this more than a path of names, yet it compares no string
  // values and stays within the bounds. Both sides of the union give the same b element, which a
  // node set holds once.
  EXPECT_EQ(ApplyXPathRule(text, "q", "Q", "//z/../b | //b", false), expected);
}

}  // namespace
}  // namespace textmason::test
