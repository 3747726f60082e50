/*
 * Checks the piecewise rewriting of XML text by passing small documents and a generated list
 * through RewriteInPieces with a callback that may edit each piece. The result says whether the
 * output was extended, nothing changed, or the caller has to handle the whole document itself.
 */
#include "storage/XmlDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace textmason::test {
namespace {

int CountChildren(XmlNode node) {
  int count = 0;
  for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) ++count;
  return count;
}

// A large list is never in memory whole: each child of the root element is written and freed
// while the next one is read.
TEST(XmlDocumentTest, RewriteInPiecesHoldsOnePieceAtATime) {
  // Each item is preceded by one run of white space and the last is followed by another, so 1,000
  // items give 1,001 text pieces.
  std::string text = "<?xml version=\"1.0\"?>\r\n<list n=\"1\">\r\n";
  for (int i = 0; i < 1000; ++i) text += "  <item id=\"" + std::to_string(i) + "\">x</item>\r\n";
  text += "</list>\r\n";

  int pieces = 0;
  int mostChildrenInMemory = 0;
  std::string out = "before";
  const XmlDocument::Rewrite rewrite = XmlDocument::RewriteInPieces(
      text,
      [&](XmlNode piece) {
        ++pieces;
        // The root element arrives as a piece too, and its parent is the document, so it is itself
        // the node to count under.
        const XmlNode root = piece.Parent().GetKind() == XmlNode::Kind::Document
                                 ? piece : piece.Parent();
        mostChildrenInMemory = std::max(mostChildrenInMemory, CountChildren(root));
        if (piece.Name() == "item") piece.FirstChild().SetData("y");
      },
      out);

  ASSERT_EQ(rewrite, XmlDocument::Rewrite::kRewritten);
  EXPECT_EQ(pieces, 1 + 2001);  // the root element, then 1,000 items and 1,001 line breaks
  EXPECT_LE(mostChildrenInMemory, 2);
  std::string expected = text;
  // Each match starts at the quote, so x + 2 is the letter; once it is y the pattern no longer
  // matches there, which ends the loop.
  for (size_t x; (x = expected.find("\">x<")) != std::string::npos;) expected[x + 2] = 'y';
  EXPECT_EQ(out, "before" + expected);
}

TEST(XmlDocumentTest, RewriteInPiecesLeavesWholeDocumentsToTheCaller) {
  std::string out;
  const auto ignore = [](XmlNode) {};
  for (const char* text : {"<r><a></r>", "<!DOCTYPE r><r/>", "no markup", ""}) {
    EXPECT_EQ(XmlDocument::RewriteInPieces(text, ignore, out),
              XmlDocument::Rewrite::kWholeDocumentNeeded)
        << text;
  }
}

TEST(XmlDocumentTest, RewriteInPiecesWithoutChangesLeavesTheOutputAlone) {
  // The earlier content shows that an unchanged result appends nothing, not even a copy of the
  // input.
  std::string out = "before";
  EXPECT_EQ(XmlDocument::RewriteInPieces(
                "<r a=\"1\"><b>x</b></r>", [](XmlNode) {}, out),
            XmlDocument::Rewrite::kUnchanged);
  EXPECT_EQ(out, "before");
}

}  // namespace
}  // namespace textmason::test
