// Queries of attributes by names are answered straight in the bytes of a document of plain XML.
// Whatever the document, the result, the count of replacements and the error must be those of the
// rule on the whole document parsed by libxml2, edited and spliced.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/RuleError.h"
#include "engine/XPathRule.h"
#include "storage/PlainXml.h"
#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

// The texts and settings of one rule, kept apart from the query so that each entry of kRules can
// be paired with each of kQueries. kRules fills the members by position, so their order matters.
struct RuleTexts {
  std::string find, replace;
  bool ignoreCase;
  TextMatching matching;
};

// Rules that grow and shrink values, set empty ones, write markup characters, quotes and line
// breaks into them, match letters of the code page in either case, and match UTF-8.
const RuleTexts kRules[] = {
    {"x", "yy", false, TextMatching::CodePage},
    {"X", "", true, TextMatching::CodePage},
    {"", "Z", false, TextMatching::CodePage},
    {"&lt;", "&amp;\"'<>", false, TextMatching::CodePage},
    {"x", "\r\n\t]]>", false, TextMatching::CodePage},
    {"\xE0", "\xC0\x98", true, TextMatching::CodePage},
    {"\xD0\x98", "\xD0\xB9x", true, TextMatching::Utf8},
};

// Paths that begin anywhere, at the root, or at any element with the attribute. Names are compared
// with their case, so Item and a never stand in for each other. The last query selects nothing: to
// XPath a namespace declaration is not an attribute, so a scan that took xmlns for an ordinary
// name would differ from the parser here.
const char* const kQueries[] = {"//a/@n", "//Item/@Name", "/r/a/@n",
                                "//@n",   "//r/a/@n",     "//a/@xmlns"};

// What one way of answering gives, in a form that can be compared. An error leaves text empty and
// replacements 0, so two failures are equal exactly when their messages are.
struct Outcome {
  std::string text;
  uint64_t replacements = 0;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison of two outcomes
// fails. It must stay in the namespace of Outcome, or the outcome would be printed as raw bytes.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << Escaped(o.text) << " (" << o.replacements << " replaced) " << o.error;
}

// Calls apply on the rule and turns a RuleError into part of the outcome, so that failing in the
// same way counts as agreement. Any other exception passes through and fails the test.
template <typename Apply>
Outcome Run(XPathRule& rule, Apply apply) {
  Outcome outcome;
  try {
    // The count is read after apply has returned, since it is the rule's count for that call. If
    // apply throws, neither assignment takes place and both members keep their defaults.
    outcome.text = apply(rule);
    outcome.replacements = rule.Replacements();
  } catch (const RuleError& error) {
    outcome.error = error.what();
  }
  return outcome;
}

// Every rule given and every query on `text`, as Apply answers it and on the whole document.
void ExpectAsOnTheWholeDocument(const std::string& text,
                                std::span<const RuleTexts> rules = kRules) {
  // With the default rules this makes 7 times 6, so 42 comparisons for one document. The random
  // test passes a span of a single rule to keep its many documents affordable.
  for (const RuleTexts& texts : rules) {
    for (const char* query : kQueries) {
      SCOPED_TRACE(testing::Message() << "find " << Escaped(texts.find) << ", replace "
                                      << Escaped(texts.replace) << ", query " << query);
      // One rule object answers both ways, one after the other, so equal counts also require that
      // the second call does not add to the count of the first. The constructor stands outside
      // Run: an error it threw would end the test instead of being compared.
      XPathRule rule(texts.find, texts.replace, query, texts.ignoreCase, texts.matching);
      const Outcome fast = Run(rule, [&](XPathRule& r) { return r.Apply(text); });
      const Outcome whole = Run(rule, [&](XPathRule& r) { return r.ApplyToWholeDocument(text); });
      EXPECT_EQ(fast, whole);
    }
  }
}

// Whether the scan of plain XML answers a document, or leaves it to the parser.
bool IsPlain(std::string text) {
  // The text is taken by value because the scan rewrites it in place. The scan starts at the first
  // '<': for "junk x <r>" that is offset 7, after the text before the markup. Where there is no
  // '<', or it is the last character, it starts at 0.
  const size_t lt = text.find('<');
  // Both callbacks return false, so no attribute is selected and no value is edited. What remains
  // is the return value, which tells whether the scan accepts the document at all.
  return RewritePlainAttributes(
             text, lt == std::string::npos || lt + 1 == text.size() ? 0 : lt,
             [](std::span<const PlainElement>, std::string_view) { return false; },
             PlainTextEditor{[](std::string_view, std::string&) { return false; }, nullptr}) !=
         PlainRewrite::kNotPlain;
}

// A depth of 2 gives two start tags with the attribute n, then two end tags, and no text between.
// The fixtures use it on both sides of the scan's bound: 200 levels are still plain, 201 are not.
std::string NestedA(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a n=\"x\">";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// A document with the way it must be answered. The name goes into the trace of a failure, as the
// bytes of the text alone would say little.
struct Fixture {
  const char* name;
  std::string text;
  bool plain;  // answered by the scan
};

// The list is built on the first call and kept for the rest of the run, so the reference stays
// valid. Fixtures that the scan answers come first, those left to the parser follow after the
// blank line; a new one belongs in the group that its flag names.
const std::vector<Fixture>& HostileFixtures() {
  static const std::vector<Fixture> fixtures = {
      {"a list as the program writes it",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<List xml:space=\"preserve\">\r\n"
       "  <Item Name=\"x&lt;\xE0\" n='x'><Text>x</Text></Item>\r\n</List>\r\n",
       true},
      {"comments, CDATA sections and instructions that hold markup",
       "<r><!-- <a n=\"x\"> --><?pi <a n='x'/>?><![CDATA[<a n=\"x\"/>]]><a n=\"x\"/></r>", true},
      {"references of every kind in values",
       "<r><a n=\"&amp;x&#38;&#x26;&lt;&gt;&quot;&apos;&#120;&#x78;&#xE0;&#1072;&#x1F600;\"/>"
       "<a n='&#10;x&#13;&#9;'/></r>",
       true},
      {"'>' and the other quote in values", "<r><a n=\"x>'\"/><a n='x>\"'/></r>", true},
      {"nested elements of the same name", "<a n=\"x\"><a n=\"x\"><a n=\"xx\"/></a></a>", true},
      {"attributes named as elements",
       "<Item Item=\"x\" Name=\"x\"><Name Name=\"x\"/><a a=\"x\" n=\"x\"/></Item>", true},
      {"blanks around '=' and between attributes",
       "<r><a n = \"x\"\n\tm\r\n=\r\n'x' /><Item\tName\t=\t'x'\t/></r>", true},
      {"line breaks and tabs in values", "<r><a n=\"x\ty\r\nz\rw\nx\"/><a n=\"\r\n\"/></r>", true},
      {"line breaks of a CR LF document", "<r>\r\n<a n=\"x\r\nx\"/>\r\n</r>\r\n", true},
      {"a byte-order mark", "\xEF\xBB\xBF<r><a n=\"x\"/></r>", true},
      {"text before the markup", "junk x <r><a n=\"x\"/></r>", true},
      {"a UTF-8 document", "<r><a n=\"\xD0\x98x\xD0\xB9\"/><Item Name=\"\xD1\x8F\"/></r>", true},
      {"letters of the code page",
       "<r><a n=\"\xE0\xC0x\"/><Item Name=\"\x98\xB8\xA8\"/>\xE0\xC0</r>", true},
      {"empty values", "<r><a n=\"\"/><a n=''/><Item Name=\"\"/></r>", true},
      {"a default namespace", "<r><a n=\"x\" xmlns=\"u\"><a n=\"x\"/></a><a n=\"x\"/></r>", true},
      {"a default namespace on the root", "<r xmlns=\"u\"><a n=\"x\"/></r>", true},
      {"xml: attributes", "<r><a xml:lang=\"x\" n=\"x\" xml:space=\"default\"/></r>", true},
      {"xml: attributes with values XML does not expect",
       "<r xml:space=\"x\"><a xml:lang=\"\" n=\"x\" xml:space=\"\"/><a xml:id=\" 1\" n='x'/></r>",
       true},
      {"names that XML keeps for itself", "<xmlns><xml n=\"x\"/><a xmlns.n=\"x\" n='x'/></xmlns>",
       true},
      {"blank texts of every length",
       [] {
         // The runs are 0 to 69 bytes long, spaces for odd lengths and line feeds for even ones.
         // The first run is empty, so one element follows the root's start tag directly, and later
         // runs reach well past the lengths a scan might take in one stride.
         std::string text = "<r>";
         for (int i = 0; i < 70; ++i) text += std::string(i, i % 2 ? ' ' : '\n') + "<a n=\"x\"/>";
         return text + "</r>";
       }(),
       true},
      {"the style sheet's instruction", "<?xml-stylesheet href=\"x\"?><r><a n=\"x\"/></r>", true},
      {"a declaration in single quotes", "<?xml version='1.0' standalone='no'?><r><a n='x'/></r>",
       true},
      {"another encoding declared",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><a n=\"x\"/></r>", true},
      {"names with digits, '.', '-' and '_'", "<r><_a.b-c1 n=\"x\"/><a n.1=\"x\" n=\"x\"/></r>",
       true},
      {"the root element selected", "<a n=\"x\"/>", true},
      {"blanks before an empty-element tag's end", "<r><a n=\"x\" /></r>", true},
      {"']' and ']]' in texts", "<r>]x]]<a n=\"x\"/>]]&gt;</r>", true},
      {"a comment as short as it gets", "<r><!----><a n=\"x\"/></r>", true},
      {"nesting up to the scan's bound", NestedA(200), true},
      {"long texts and values with blanks, quotes and references far into them",
       "<r>" + std::string(40, '\xE0') + "\r\n]]x>" + "<a n='" + std::string(33, 'x') +
           "\t\"&amp;x\r\n" + std::string(17, ']') + "x'/><a n=\"" + std::string(20, '\xE0') +
           "&#120;'\n\"/></r>",
       true},

      {"a prefix", "<r xmlns:p=\"u\"><p:a n=\"x\"/><a p:n=\"x\" n=\"x\"/></r>", false},
      {"an empty default namespace", "<r xmlns=\"u\"><a xmlns=\"\" n=\"x\"/></r>", false},
      {"the XML namespace as the default",
       "<r xmlns=\"http://www.w3.org/XML/1998/namespace\"><a n=\"x\"/></r>", false},
      {"a document type declaration with an entity",
       "<!DOCTYPE r [<!ENTITY e \"x\">]><r><a n=\"&e;x\"/></r>", false},
      {"a document type declaration that tokenises a value",
       "<!DOCTYPE r [<!ATTLIST a n NMTOKENS #IMPLIED>]><r><a n=\" x  x \"/></r>", false},
      {"an undeclared entity", "<r><a n=\"&e;x\"/></r>", false},
      {"an element left open", "<r><a n=\"x\"></r>", false},
      {"no end", "<r><a n=\"x\"/>", false},
      {"an attribute twice", "<r><a n=\"x\" n=\"y\"/></r>", false},
      {"no blank between attributes", "<r><a m=\"x\"n=\"y\"/></r>", false},
      {"'<' in a value", "<r><a n=\"x<y\"/></r>", false},
      {"']]>' in a text", "<r>]]><a n=\"x\"/></r>", false},
      {"a second root element", "<r><a n=\"x\"/></r><r/>", false},
      {"text after the root element", "<r><a n=\"x\"/></r>x", false},
      {"a control character", "<r>\x01<a n=\"x\"/></r>", false},
      {"a control character far into a value", "<r><a n=\"" + std::string(40, 'x') + "\x1F\"/></r>",
       false},
      {"a NUL byte", std::string("<r><a n=\"x\"/>\0</r>", 19), false},
      {"a reference to no character", "<r><a n=\"&#0;x\"/></r>", false},
      {"a reference to a surrogate", "<r><a n=\"&#xD800;x\"/></r>", false},
      {"a reference with a capital X", "<r><a n=\"&#X78;x\"/></r>", false},
      {"a reference without its end", "<r><a n=\"&amp x\"/></r>", false},
      {"'--' in a comment", "<r><!-- -- --><a n=\"x\"/></r>", false},
      {"version 1.1", "<?xml version=\"1.1\"?><r><a n=\"x\"/></r>", false},
      {"a declaration not at the start", "<!----><?xml version=\"1.0\"?><r><a n=\"x\"/></r>",
       false},
      {"an instruction named xml", "<r><?xml x?><a n=\"x\"/></r>", false},
      {"an end tag of another case", "<r><a n=\"x\"/></R>", false},
      {"quotes that do not pair", "<r><a n='x\"/></r>", false},
      {"a letter of the code page in a name", "<r><a\xE0 n=\"x\"/><a n=\"x\"/></r>", false},
      {"nesting beyond the scan's bound", NestedA(201), false},
      {"nesting beyond libxml2's default limit", NestedA(300), false},
      {"nesting beyond the program's bound", NestedA(2049), false},
  };
  return fixtures;
}

// Two separate checks for each fixture: that the expected way answers it, and that the result is
// the same either way. The first keeps a fixture from passing merely because the parser quietly
// took over. Neither check stops the loop, so one run reports all fixtures that fail.
TEST(XPathPlainXmlTest, HostileDocumentsComeOutAsOnTheWholeDocument) {
  for (const Fixture& fixture : HostileFixtures()) {
    SCOPED_TRACE(fixture.name);
    EXPECT_EQ(IsPlain(fixture.text), fixture.plain);
    ExpectAsOnTheWholeDocument(fixture.text);
  }
}

// Values that shrink beside values that grow move the bytes between them both ways in place.
TEST(XPathPlainXmlTest, ValuesThatGrowAndShrinkInOneDocument) {
  std::string text = "<r>";
  for (int i = 0; i < 200; ++i) {
    // Of the 200 elements 67 hold three references of 6 bytes each. The rule writes '<' as &lt;,
    // so these values shrink from 18 to 12 bytes, while the other 133 grow from 1 to 4.
    text += i % 3 == 0 ? "<a n=\"&#120;&#120;&#120;\">t</a>" : "<a n=\"x\"/>";
    text += "\n";
  }
  text += "</r>";
  // An assertion, because the comparison below would prove nothing about the scan if the document
  // were left to the parser.
  ASSERT_TRUE(IsPlain(text));
  // Two objects, so that the counts compared at the end are kept apart. Both should come to 334:
  // 67 times 3 and 133 times 1.
  XPathRule rule("x", "<", "//a/@n", false);
  XPathRule whole("x", "<", "//a/@n", false);
  EXPECT_EQ(Escaped(rule.Apply(text)), Escaped(whole.ApplyToWholeDocument(text)));
  EXPECT_EQ(rule.Replacements(), whole.Replacements());
}

// Documents grown at random from a well-formed one, most of them changed by a byte or a piece of
// markup, so that both the scan and the parser meet them.
class DocumentMaker {
 public:
  // The generator starts from the given seed, so the same seed gives the same documents again with
  // the same standard library. Another library may map the generator's numbers to ranges
  // differently.
  explicit DocumentMaker(uint32_t seed) : random_(seed) {}

  // On average one document in three gets a prolog, one in four something after the root element,
  // and one in two a mutation. The mutation comes last so that it can hit any part of the text,
  // prolog included.
  std::string Make() {
    std::string text;
    if (Chance(3)) text += Pick(kProlog);
    depth_ = 0;
    Element(text);
    if (Chance(4)) text += Pick(kMisc);
    if (Chance(2)) Mutate(text);
    return text;
  }

 private:
  static constexpr std::string_view kProlog[] = {
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n",
      "<?xml version='1.0'?>",
      "<!-- c -->\n",
      "<?pi x?>",
      "\xEF\xBB\xBF",
      "<!DOCTYPE r>"};
  static constexpr std::string_view kMisc[] = {"\n", "<!--x-->", "<?p?>", " \r\n"};
  static constexpr std::string_view kNames[] = {"a", "Item", "r", "b", "Name", "n"};
  // An element takes up to three names out of these five with repetition, so the same attribute
  // can appear twice. Such a document is malformed even before a mutation.
  static constexpr std::string_view kAttributes[] = {"n", "Name", "m", "xmlns", "xml:lang"};
  static constexpr std::string_view kValueParts[] = {
      "x", "X",  "\xE0", "\xC0", "&lt;", "&amp;", "&#120;", "&#x26;", "&quot;",   "&apos;", ">",
      " ", "\t", "\r\n", "\n",   "\r",   "]]>",   "y",      "\x98",   "\xD0\x98", "u"};
  static constexpr std::string_view kTexts[] = {
      "x", "\xE0", "&lt;", "&#120;", "<![CDATA[x<]]>", "<!-- x -->", "<?p x?>", "\r\n", "]", " "};
  // What a piece does depends on where it lands. The attribute, for example, is harmless as text,
  // yet inside a start tag it may repeat a name that is already there.
  static constexpr std::string_view kMutations[] = {"<",
                                                    ">",
                                                    "&",
                                                    "&e;",
                                                    "\"",
                                                    "'",
                                                    "/",
                                                    "=",
                                                    "]]>",
                                                    "\x01",
                                                    "<!--",
                                                    "-->",
                                                    "<a>",
                                                    "</a>",
                                                    " n=\"x\"",
                                                    "\xE0",
                                                    "<!DOCTYPE r [<!ENTITY e \"x\">]>",
                                                    "&#0;",
                                                    "&#X41;"};

  // True once in `in` draws on average. The argument must be at least 1, as the range of the
  // distribution would otherwise be reversed; 1 is always true.
  bool Chance(int in) { return std::uniform_int_distribution<int>(0, in - 1)(random_) == 0; }
  template <size_t N>
  std::string_view Pick(const std::string_view (&from)[N]) {
    // Both bounds of the distribution are inclusive, hence N - 1. N is deduced from the array, so
    // the lists can grow without a change here.
    return from[std::uniform_int_distribution<size_t>(0, N - 1)(random_)];
  }

  // Appends one element and, by recursion, its content. The end tag repeats the name drawn at the
  // start, so tags pair up until Mutate breaks them.
  void Element(std::string& text) {
    const std::string_view name = Pick(kNames);
    text += "<";
    text += name;
    const int attributes = std::uniform_int_distribution<int>(0, 3)(random_);
    for (int i = 0; i < attributes; ++i) {
      const char quote = Chance(2) ? '"' : '\'';
      text += Chance(4) ? "\n " : " ";
      text += Pick(kAttributes);
      text += Chance(5) ? " = " : "=";
      text += quote;
      const int parts = std::uniform_int_distribution<int>(0, 4)(random_);
      for (int p = 0; p < parts; ++p) {
        const std::string_view part = Pick(kValueParts);
        text += part.size() == 1 && part[0] == quote ? std::string_view("y") : part;
      }
      text += quote;
    }
    // The root is written at depth 0, and an element at depth 4 is always empty, which bounds the
    // recursion to five levels. Above that, one element in four ends here as well.
    if (depth_ > 3 || Chance(4)) {
      text += "/>";
      return;
    }
    text += ">";
    ++depth_;
    const int children = std::uniform_int_distribution<int>(0, 3)(random_);
    for (int i = 0; i < children; ++i) {
      if (Chance(2)) {
        text += Pick(kTexts);
      } else {
        Element(text);
      }
    }
    --depth_;
    text += "</";
    text += name;
    text += ">";
  }

  // Changes one place, counted in bytes, so it can split a CR LF pair, a reference or a two-byte
  // character.
  void Mutate(std::string& text) {
    // The range includes the end of the text, where a piece can still be appended. The other two
    // changes need a byte to work on and leave the document as it is there.
    const size_t at = std::uniform_int_distribution<size_t>(0, text.size())(random_);
    switch (std::uniform_int_distribution<int>(0, 2)(random_)) {
      case 0:
        text.insert(at, Pick(kMutations));
        break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      default:
        if (at < text.size()) text.insert(at, 1, text[at]);
        break;
    }
  }

  // Shared by all draws, so one draw more or less anywhere changes every document that follows.
  std::mt19937 random_;
  int depth_ = 0;
};

// Holds the two ways of answering together on 1,500 generated documents.
TEST(XPathPlainXmlTest, DocumentsMadeAtRandomComeOutAsOnTheWholeDocument) {
  DocumentMaker maker(20261218);
  int plain = 0, other = 0;
  for (int i = 0; i < 1500; ++i) {
    const std::string text = maker.Make();
    SCOPED_TRACE(Escaped(text));
    (IsPlain(text) ? plain : other) += 1;
    // Each document meets one rule, taken in turn, with all six queries: document 8 gets the rule
    // at index 1, since 8 % 7 is 1.
    ExpectAsOnTheWholeDocument(text, std::span(kRules).subspan(i % std::size(kRules), 1));
    // One failing document is enough to work with. After this early end the counts below may fall
    // short too, so the first failure is the one to read.
    if (HasFailure()) break;
  }
  // Both ways of answering are put to the test.
  EXPECT_GT(plain, 300);
  // Both counts depend on the seed and on the lists and chances of DocumentMaker. A change there
  // that makes nearly all documents plain, or nearly none, shows up here.
  EXPECT_GT(other, 300);
}

}  // namespace
}  // namespace textmason::test
