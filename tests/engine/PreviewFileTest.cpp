#include "engine/PreviewFile.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/CorrectFile.h"
#include "platform/CodePage.h"
#include "tests/TestSupport.h"
#include "tests/engine/CorrectOneFile.h"

namespace textmason::test {
namespace {

// A Windows-1251 list of rules whose texts are given as the code page's bytes, held as Unicode
// as a list holds them.
ReplaceList ListOf(std::vector<ReplaceRule> rules, bool ignoreCase = true) {
  ReplaceList list;
  for (ReplaceRule& rule : rules) {
    rule.Find = ToUtf8(rule.Find);
    rule.Replace = ToUtf8(rule.Replace);
  }
  list.Rules = std::move(rules);
  list.IgnoreCase = ignoreCase;
  return list;
}

// Limits under which every place is kept whole, so that the places rebuild the result.
constexpr PreviewLimits kEverything{.context = 16, .shown = SIZE_MAX, .keptChanges = SIZE_MAX};

// Lines counted from the start of a text to an offset that only grows.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}
  uint64_t LineAt(uint64_t offset) {
    offset = std::min<uint64_t>(offset, text_.size());
    line_ +=
        static_cast<uint64_t>(std::count(text_.begin() + static_cast<ptrdiff_t>(counted_),
                                         text_.begin() + static_cast<ptrdiff_t>(offset), '\n'));
    counted_ = offset;
    return line_;
  }

 private:
  std::string_view text_;
  uint64_t counted_ = 0;
  uint64_t line_ = 1;
};

// Checks that the places of `preview` describe exactly how `result` differs from `text`, and
// returns the result they rebuild.
std::string Rebuild(std::string_view text, std::string_view result, const FilePreview& preview) {
  std::string rebuilt;
  uint64_t from = 0;
  uint64_t lastEnd = UINT64_MAX;
  LineCounter oldLines(text), newLines(result);
  for (const PreviewChange& change : preview.changes) {
    if (lastEnd != UINT64_MAX) {
      const std::string_view gap = text.substr(lastEnd, change.oldOffset - lastEnd);
      EXPECT_TRUE(gap.size() > 16 || std::any_of(gap.begin(), gap.end(),
                                                 [](char c) {
                                                   return static_cast<unsigned char>(c) < 0x80 &&
                                                          !std::isalnum(c) && c != '_';
                                                 }))
          << "places apart by a few letters of one word are one place";
    }
    EXPECT_GE(change.oldOffset, from);
    EXPECT_GT(change.oldSize + change.newSize, 0u);
    rebuilt.append(text.substr(from, change.oldOffset - from));
    EXPECT_EQ(change.newOffset, rebuilt.size());
    EXPECT_EQ(Escaped(change.oldBytes), Escaped(text.substr(change.oldOffset, change.oldSize)));
    EXPECT_EQ(change.oldLine, oldLines.LineAt(change.oldOffset));
    EXPECT_EQ(change.newLine, newLines.LineAt(change.newOffset));
    EXPECT_TRUE(text.substr(0, change.oldOffset).ends_with(change.lead));
    EXPECT_TRUE(text.substr(change.oldOffset + change.oldSize).starts_with(change.trail));
    EXPECT_EQ(change.lead.find('\n'), std::string::npos);
    EXPECT_EQ(change.trail.find('\n'), std::string::npos);
    rebuilt.append(change.newBytes);
    from = change.oldOffset + change.oldSize;
    lastEnd = from;
  }
  EXPECT_LE(from, text.size());
  rebuilt.append(text.substr(std::min<size_t>(from, text.size())));
  EXPECT_FALSE(preview.morePlaces);
  return rebuilt;
}

// Previews a file with the list, then corrects it with the same list, and checks that the preview
// computed the bytes the run wrote and that its places rebuild them. Returns the preview.
FilePreview PreviewThenRun(const ReplaceList& list, const std::string& text,
                           CorrectionOptions options = {}) {
  TempDir dir;
  const std::string path = dir / "file.txt";
  WriteFile(path, text);
  FilePreviewer previewer(list, options, kEverything);
  StringSink computed;
  const FilePreview preview = previewer.Preview(path, true, &computed);
  EXPECT_EQ(ReadFile(path), text) << "the preview wrote the file";
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>());

  // Without places, the outcome and the count are the same.
  FilePreviewer quick(list, options);
  const FilePreview brief = quick.Preview(path);
  EXPECT_EQ(brief.outcome, preview.outcome);
  EXPECT_EQ(brief.replacements, preview.replacements);
  EXPECT_TRUE(brief.changes.empty());

  FileCorrector corrector(list, options);
  const bool corrected = CorrectFile(corrector, path);
  const std::string written = ReadFile(path);
  if (preview.outcome == PreviewOutcome::kChanged ||
      preview.outcome == PreviewOutcome::kUnchanged) {
    EXPECT_TRUE(corrected);
    EXPECT_EQ(Escaped(computed.Text()), Escaped(written));
    EXPECT_EQ(preview.outcome == PreviewOutcome::kChanged, written != text);
    EXPECT_EQ(Escaped(Rebuild(text, written, preview)), Escaped(written));
    // The same previewer gives the same answer for the next file.
    StringSink again;
    WriteFile(path, text);
    EXPECT_EQ(previewer.Preview(path, true, &again).replacements, preview.replacements);
    EXPECT_EQ(again.Text(), computed.Text());
  } else {
    EXPECT_FALSE(corrected);
    EXPECT_EQ(written, text);
  }
  return preview;
}

struct FixedCase {
  const char* name;
  std::vector<ReplaceRule> rules;
  std::string text;
  uint64_t replacements;
  uint64_t places;
  bool ignoreCase = true;
};

TEST(PreviewFileTest, ComputesWhatTheRunWritesAndCountsReplacements) {
  const std::string longLine(300000, 'x');
  const std::vector<FixedCase> cases = {
      {"one rule", {{"cat", "dog", "", true}}, "a cat and a CAT\nno cat", 3, 3},
      {"nothing found", {{"cat", "dog", "", true}}, "a bird\n", 0, 0},
      {"unchecked rule", {{"cat", "dog", "", false}}, "a cat", 0, 0},
      {"chained rules", {{"a", "b", "", true}, {"b", "c", "", true}}, "ab", 3, 1},
      {"replaced by itself", {{"same", "same", "", true}}, "the same", 1, 0},
      {"case kept", {{"cat", "dog", "", true}}, "a cat and a CAT", 1, 1, false},
      {"line breaks", {{"[nw]", "[nu]", "", true}}, "one\r\ntwo\r\nthree", 2, 2},
      // Places apart by letters of one word are one place.
      {"deletion", {{"x", "", "", true}}, "axbxxc and x", 4, 2},
      {"empty text", {{"x", "y", "", true}}, "", 0, 0},
      {"whole text", {{"abc", "defgh", "", true}}, "abc", 1, 1},
      {"far apart in a long line",
       {{"cat", "dog", "", true}},
       "cat" + longLine + "cat" + longLine + "cat",
       3,
       3},
      {"binary bytes",
       {{std::string("\0\x01", 2), "\xFF", "", true}},
       std::string("\0\x01\0\x02\0\x02\0\x02\0\x01\xC0", 11),
       2,
       2},
      {"a replacement undone later", {{"a", "b", "", true}, {"b", "a", "", true}}, "a-a-a", 6, 0},
      {"xpath rule",
       {{"old", "new", "//Item/@Name", true}},
       "<?xml version=\"1.0\"?>\n<List>\n  <Item Name=\"old one\">old</Item>\n"
       "  <Item Name=\"OLD two\"/>\n</List>\n",
       2,
       2},
      {"xpath after plain",
       {{"one", "two", "", true}, {"two", "three", "//b", true}},
       "<a><b>one</b><c>one</c></a>",
       3,
       2},
      {"cyrillic",
       {{"\xEA\xEE\xF2", "\xEF\xF1\xE0", "", true}},  // "кот" to "пса"
       "\xCA\xCE\xD2, \xE8 \xE5\xF9\xB8 \xEA\xEE\xF2",
       2,
       2},
      // A replacement that shares letters with its find is one place, not the letters around.
      {"shared letters", {{"friend", "girlfriends", "", true}}, "a friend, a friend\nfriend", 3, 3},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FilePreview preview =
        PreviewThenRun(ListOf(c.rules, c.ignoreCase), c.text, {.ignoreCase = c.ignoreCase});
    EXPECT_EQ(preview.replacements, c.replacements);
    EXPECT_EQ(preview.changes.size(), c.places);
    EXPECT_EQ(preview.outcome, c.places ? PreviewOutcome::kChanged : PreviewOutcome::kUnchanged);
  }
}

TEST(PreviewFileTest, ShowsEachPlaceWithItsLine) {
  TempDir dir;
  WriteFile(dir / "a.txt", "first line\nsecond cat line\nthird\ncat");
  FilePreviewer previewer(ListOf({{"cat", "lion", "", true}}), {});
  const FilePreview preview = previewer.Preview(dir / "a.txt", true);
  ASSERT_EQ(preview.changes.size(), 2u);
  const PreviewChange& first = preview.changes[0];
  EXPECT_EQ(first.oldLine, 2u);
  EXPECT_EQ(first.lead, "second ");
  EXPECT_EQ(first.trail, " line");
  EXPECT_FALSE(first.leadCut);
  EXPECT_FALSE(first.trailCut);
  // The diff keeps what both texts share: "cat" and "lion" differ from the first byte on.
  EXPECT_EQ(first.oldBytes, "cat");
  EXPECT_EQ(first.newBytes, "lion");
  EXPECT_EQ(preview.changes[1].oldLine, 4u);
  EXPECT_EQ(preview.changes[1].lead, "");

  // A replacement that keeps letters of its find is shown whole.
  FilePreviewer longer(ListOf({{"friend", "girlfriends", "", true}}), {});
  WriteFile(dir / "b.txt", "my friend is here");
  const FilePreview joined = longer.Preview(dir / "b.txt", true);
  ASSERT_EQ(joined.changes.size(), 1u);
  EXPECT_EQ(joined.changes[0].lead, "my ");
  EXPECT_EQ(joined.changes[0].oldBytes, "friend");
  EXPECT_EQ(joined.changes[0].newBytes, "girlfriends");
  EXPECT_EQ(joined.changes[0].trail, " is here");
}

TEST(PreviewFileTest, KeepsLittleOfLongLinesAndManyPlaces) {
  TempDir dir;
  std::string text(100000, 'y');
  for (size_t at = 1000; at < text.size(); at += 1000) text[at] = 'z';
  WriteFile(dir / "a.txt", text);
  const PreviewLimits limits{.context = 10, .shown = 4, .keptChanges = 20};
  const ReplaceList list = ListOf({{"z", "[nu]wwwwwwww", "", true}});
  FilePreviewer previewer(list, {}, limits);
  StringSink result;
  const FilePreview preview = previewer.Preview(dir / "a.txt", true, &result);
  // The places past those kept are not looked for, but the result is still made whole.
  EXPECT_EQ(result.Text(), ApplyRules(list, text, true));
  EXPECT_FALSE(preview.partial);

  // Without a result to make, the reading stops there in a file longer than a piece.
  std::string longer;
  for (int i = 0; i < 40; ++i) longer += text;
  WriteFile(dir / "b.txt", longer);
  const FilePreview stopped = previewer.Preview(dir / "b.txt", true);
  EXPECT_TRUE(stopped.partial);
  EXPECT_TRUE(stopped.morePlaces);
  EXPECT_EQ(stopped.changes.size(), 20u);
  EXPECT_LT(stopped.replacements, 99u * 40);
  EXPECT_FALSE(previewer.Preview(dir / "b.txt").partial);
  EXPECT_EQ(previewer.Preview(dir / "b.txt").replacements, 99u * 40);
  EXPECT_EQ(preview.outcome, PreviewOutcome::kChanged);
  EXPECT_EQ(preview.replacements, 99u);
  ASSERT_EQ(preview.changes.size(), 20u);
  EXPECT_TRUE(preview.morePlaces);
  for (const PreviewChange& change : preview.changes) {
    EXPECT_EQ(change.lead, std::string(10, 'y'));
    EXPECT_TRUE(change.leadCut);
    EXPECT_EQ(change.trail, std::string(10, 'y'));
    EXPECT_TRUE(change.trailCut);
    EXPECT_LE(change.newBytes.size(), 4u);
    EXPECT_EQ(change.oldSize, 1u);
    EXPECT_EQ(change.newSize, 9u);
  }
}

TEST(PreviewFileTest, TellsWhyTheRunWouldSkipAFile) {
  TempDir dir;
  const ReplaceList list = ListOf({{"a", "b", "", true}});
  WriteFile(dir / "read-only.txt", "a");
  chmod((dir / "read-only.txt").c_str(), 0444);
  WriteFile(dir / "locked.txt", "a");
  const int holder = open((dir / "locked.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  mkdir((dir / "folder").c_str(), 0755);

  FilePreviewer previewer(list, {});
  FileCorrector corrector(list, {});
  const std::pair<std::string, PreviewOutcome> cases[] = {
      {"missing.txt", PreviewOutcome::kMissing},
      {"folder", PreviewOutcome::kMissing},
      {"read-only.txt", PreviewOutcome::kReadOnly},
      {"locked.txt", PreviewOutcome::kLocked},
  };
  for (const auto& [name, outcome] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(previewer.Preview(dir / name).outcome, outcome);
    EXPECT_FALSE(CorrectFile(corrector, dir / name));
  }
  close(holder);
  EXPECT_EQ(ReadFile(dir / "read-only.txt"), "a");
  EXPECT_EQ(ReadFile(dir / "locked.txt"), "a");
}

TEST(PreviewFileTest, FollowsTheConditionsWhenAskedTo) {
  ReplaceList list = ListOf({{"a", "b", "", true}});
  list.Conditions.ReplaceIfContains = "yes";
  list.Conditions.DeriveConditionFlags();
  const FilePreview refused = PreviewThenRun(list, "a no", {.useConditions = true});
  EXPECT_EQ(refused.outcome, PreviewOutcome::kNotAllowed);
  EXPECT_EQ(refused.replacements, 0u);
  const FilePreview allowed = PreviewThenRun(list, "a yes", {.useConditions = true});
  EXPECT_EQ(allowed.outcome, PreviewOutcome::kChanged);
  EXPECT_EQ(allowed.replacements, 1u);
  EXPECT_EQ(PreviewThenRun(list, "a no", {.useConditions = false}).outcome,
            PreviewOutcome::kChanged);
}

TEST(PreviewFileTest, ReportsTheErrorTheRunWouldEndWith) {
  TempDir dir;
  WriteFile(dir / "bomb.xml", EntityBomb());
  const ReplaceList list = ListOf({{"a", "b", "//a", true}});
  FilePreviewer previewer(list, {});
  const FilePreview preview = previewer.Preview(dir / "bomb.xml");
  EXPECT_EQ(preview.outcome, PreviewOutcome::kFailed);
  EXPECT_NE(preview.error.find("bomb.xml"), std::string::npos) << preview.error;
  // The next file is previewed as if nothing had happened.
  WriteFile(dir / "b.xml", "<a>a</a>");
  EXPECT_EQ(previewer.Preview(dir / "b.xml").replacements, 1u);
}

// Random texts of a few letters, line breaks, Cyrillic and binary bytes, and random lists of
// rules made of the same, some of them XPath rules, against the run.
class RandomPreview {
 public:
  explicit RandomPreview(uint32_t seed) : random_(seed) {}

  std::string Text(size_t size) {
    static constexpr char kBytes[] = {'a', 'b', 'c', 'A', '\n', '\r', ' ', '\xE0', '\xC0', '\0'};
    std::string text(size, ' ');
    for (char& c : text) c = kBytes[Below(sizeof kBytes)];
    return text;
  }

  std::string Xml(size_t items) {
    std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<List>\n";
    for (size_t i = 0; i < items; ++i) {
      text += "  <Item Name=\"" + Letters(1 + Below(6)) + "\">" + Letters(Below(12)) + "</Item>\n";
    }
    return text + "</List>\n";
  }

  ReplaceList List(bool xml) {
    ReplaceList list;
    list.IgnoreCase = Below(2) == 0;
    const size_t count = Below(4) == 0 ? 32 + Below(10) : 1 + Below(6);  // many rules scan first
    for (size_t i = 0; i < count; ++i) {
      ReplaceRule rule;
      rule.Find = ToUtf8(Below(8) == 0 ? "[nu]" : Letters(1 + Below(3)));
      rule.Replace = ToUtf8(Below(8) == 0 ? "[nw]" : Letters(Below(5)));
      rule.Checked = Below(6) != 0;
      if (xml && Below(3) == 0) rule.XPath = Below(2) ? "//Item/@Name" : "//Item";
      list.Rules.push_back(rule);
    }
    return list;
  }

  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

 private:
  std::string Letters(size_t size) {
    static constexpr char kLetters[] = {'a', 'b', 'c', 'A', ' ', '\xE0', '\xC0'};
    std::string text(size, ' ');
    for (char& c : text) c = kLetters[Below(sizeof kLetters)];
    return text;
  }

  std::mt19937 random_;
};

TEST(PreviewFileTest, RandomListsOverRandomFilesComputeWhatTheRunWrites) {
  RandomPreview random(20261217);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool xml = random.Below(4) == 0;
    // Now and then a text longer than a block of the plain rules, so that places cross blocks.
    const size_t size = random.Below(20) == 0 ? 300000 + random.Below(300000) : random.Below(600);
    const std::string text = xml ? random.Xml(size / 40) : random.Text(size);
    ReplaceList list = random.List(xml);
    CorrectionOptions options{.ignoreCase = list.IgnoreCase};
    if (random.Below(6) == 0) {  // now and then with conditions, which read the file whole first
      static const char* const kWanted[] = {"a", "bc", "\xE0", "A\n"};
      list.Conditions.DontReplaceIfContains = ToUtf8(kWanted[random.Below(4)]);
      list.Conditions.DeriveConditionFlags();
      options.useConditions = true;
    }
    PreviewThenRun(list, text, options);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace textmason::test
