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
  std::string text = "<?xml version=\"1.0\"?>\r\n<list n=\"1\">\r\n";
  for (int i = 0; i < 1000; ++i) text += "  <item id=\"" + std::to_string(i) + "\">x</item>\r\n";
  text += "</list>\r\n";

  int pieces = 0;
  int mostChildrenInMemory = 0;
  std::string out;
  const bool written = XmlDocument::RewriteInPieces(
      text,
      [&](XmlNode piece) {
        ++pieces;
        const XmlNode root = piece.Parent().GetKind() == XmlNode::Kind::Document
                                 ? piece : piece.Parent();
        mostChildrenInMemory = std::max(mostChildrenInMemory, CountChildren(root));
      },
      out);

  ASSERT_TRUE(written);
  EXPECT_EQ(pieces, 1 + 2001);  // the root element, then 1,000 items and 1,001 line breaks
  EXPECT_LE(mostChildrenInMemory, 2);
  EXPECT_EQ(out, text);
}

TEST(XmlDocumentTest, RewriteInPiecesLeavesWholeDocumentsToTheCaller) {
  std::string out;
  const auto ignore = [](XmlNode) {};
  for (const char* text : {"<r><a></r>", "<!DOCTYPE r><r/>", "no markup", ""}) {
    EXPECT_FALSE(XmlDocument::RewriteInPieces(text, ignore, out)) << text;
  }
}

}  // namespace
}  // namespace textmason::test
