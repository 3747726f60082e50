#include "storage/SettingsFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

TEST(ReadSettingInteger, Cases) {
  const struct {
    const char* text;
    std::optional<int> value;  // nothing: an error
  } cases[] = {
      {"", 7},  // the default
      {"0", 0},
      {"330", 330},
      {"  42", 42},
      {"+5", 5},
      {"-17", -17},
      {"$1F", 31},
      {"x1f", 31},
      {"X10", 16},
      {"0x7FFFFFFF", 2147483647},
      {"0X10", 16},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648},
      {"2147483648", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"42 ", std::nullopt},  // nothing may follow
      {"4 2", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
      {"$G", std::nullopt},
      {"wide", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    if (c.value) {
      EXPECT_EQ(ReadSettingInteger(c.text, 7), *c.value);
    } else {
      EXPECT_THROW(ReadSettingInteger(c.text, 7), Error);
    }
  }
}

TEST(Masks, JoinedAndSplit) {
  using Masks = std::vector<std::string>;
  const struct {
    Masks masks;
    std::string joined;
  } roundTrips[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"*.c"}, "*.c"},
      {{"*.c", "*.h;*.hpp"}, "*.c\t*.h;*.hpp"},
      {{"*.txt; *.log", "a\"b", "plain"}, "\"*.txt; *.log\"\t\"a\"\"b\"\tplain"},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const auto& c : roundTrips) {
    SCOPED_TRACE(c.joined);
    EXPECT_EQ(JoinMasks(c.masks), c.joined);
    EXPECT_EQ(SplitMasks(c.joined), c.masks);
  }
  // Splitting what a hand or another program wrote.
  const struct {
    std::string joined;
    Masks masks;
  } splits[] = {
      {"  a  b\r\nc ", {"a", "b", "c"}},  // any run of blanks and line breaks separates
      {"a\t\tb", {"a", "b"}},             // an empty entry between two tabs is lost
      {"\"open ended", {"open ended"}},   // a missing closing quote runs to the end
      {"\"a\"b", {"a", "b"}},             // a quoted entry ends at its quote
      {"\"\"\t\"\"", {"", ""}},           // quoted empty entries stay
      {"x\"y", {"x\"y"}},                 // quotes inside an unquoted entry are kept
      {std::string("a\x01"
                   "b",
                   3),
       {"a", "b"}},
  };
  for (const auto& c : splits) {
    SCOPED_TRACE(c.joined);
    EXPECT_EQ(SplitMasks(c.joined), c.masks);
  }
  // Two empty entries among others are joined as nothing, and so do not come back.
  EXPECT_EQ(JoinMasks({"a", "", "b"}), "a\t\tb");
}

TEST(SettingsFile, WrittenInOrderAsUtf8WithoutDeclarationAndReadBack) {
  TempDir dir;
  WriteSettings({{"Masks", "\"a b\""}, {"Left", "10"}, {"FilesFolder", "/папка/\x01"}},
                dir / "Settings.xml");
  EXPECT_EQ(ReadFile(dir / "Settings.xml"),
            "<Settings><Masks>\"a b\"</Masks><Left>10</Left>"
            "<FilesFolder>/папка/?</FilesFolder></Settings>\n");
  const SettingsFile settings = SettingsFile::Read(dir / "Settings.xml");
  EXPECT_EQ(settings.Text("FilesFolder"), "/папка/?");
  EXPECT_EQ(settings.Text("Masks"), "\"a b\"");
  EXPECT_EQ(settings.Text("Top"), "");

  // The first element of a name counts; a file too big to be settings holds nothing.
  WriteFile(dir / "Settings.xml", "<Settings><Left>1</Left><Left>2</Left></Settings>");
  EXPECT_EQ(SettingsFile::Read(dir / "Settings.xml").Text("Left"), "1");
  WriteFile(dir / "Settings.xml",
            "<Settings><Left>1</Left><!--" + std::string(65 << 20, ' ') + "--></Settings>");
  EXPECT_EQ(SettingsFile::Read(dir / "Settings.xml").Text("Left"), "");
}

}  // namespace
}  // namespace textmason::test
