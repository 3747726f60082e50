/*
 * Tries wildcard matching by itself, then a folder listing on real temporary folders. A listing is
 * driven in steps: a text chooses the folder, a mask chooses the patterns, and the names are
 * looked at after a reread. Each listing test builds its own fixture, so it may add to the folder
 * or remove it without touching the others. Steps that fail must leave the folder, the mask and
 * the names of the last good steps.
 */
#include "platform/FolderListing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Error.h"
#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The pattern must cover the whole name: "a*b*c" takes "aXXbYYc" but not the same name with a "d"
// after it. A closing ".*" also takes a name without a dot, so "*.*" matches "README" and "a.*"
// matches "a", yet "a.*" does not match "ab".
TEST(MatchesWildcard, Cases) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.txt", "a.txt", true},
      {"*.txt", "A.TXT", true},
      {"*.txt", "a.txt1", false},
      {"*.txt", ".txt", true},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYYcd", false},
      {"*", "anything", true},
      {"", "a", false},  // the empty pattern after a trailing ";"
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"a.*", "a", true},
      {"a.*", "ab", false},
      {"*.htm", "a.html", false},
      // Cyrillic letters fold as the code page folds them; a character is one "?".
      {"\xD0\xA4\xD0\x90\xD0\x99\xD0\x9B.*", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt", true},
      {"?", "\xD1\x91", true},
      {"?", "\xD0\x81\xD1\x91", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
  // Many stars against a long name that almost matches: no exponential search.
  EXPECT_FALSE(MatchesWildcard("*a*a*a*a*a*a*a*a*a*b", std::string(5000, 'a')));
}

// A folder with files that must be listed and entries that must not.
struct Fixture {
  TempDir dir;
  Fixture() {
    for (const char* name : {"b.txt", "A.txt", "c.TXT", "notes.md", ".hidden.txt", "a.TXT"})
      WriteFile(dir / name, "x");
    // The entries from here on have names that "*.txt" matches, so only what they are, not what
    // they are called, can keep them out of a listing.
    EXPECT_EQ(mkdir((dir / "sub.txt").c_str(), 0755), 0);
    EXPECT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
    EXPECT_EQ(symlink("b.txt", (dir / "link.txt").c_str()), 0);
    EXPECT_EQ(symlink("sub.txt", (dir / "folderlink.txt").c_str()), 0);
    EXPECT_EQ(symlink("nowhere", (dir / "dangling.txt").c_str()), 0);
  }
  // The path of the temporary folder ends in "/", while a listing gives its folder without one;
  // the last character is cut so that the two compare equal.
  std::string Folder() const { return dir.Path().substr(0, dir.Path().size() - 1); }
};

TEST(FolderListing, ListsMatchingRegularFilesSortedWithoutRegardToCase) {
  Fixture f;
  FolderListing listing;
  listing.ApplyFolderText(f.Folder());
  // The second pattern overlaps the first on purpose, to show that a name is listed once for each
  // pattern it matches.
  listing.SetMask("*.txt;a*");
  listing.Reread();
  EXPECT_EQ(listing.ListedFolder(), f.Folder());
  // "A.txt" and "a.TXT" match both patterns and stand twice; hidden files, folders, FIFOs and
  // dangling links are left out; a link to a file is listed.
  EXPECT_THAT(listing.ListedNames(),
              ElementsAre("A.txt", "A.txt", "a.TXT", "a.TXT", "b.txt", "c.TXT", "link.txt"));
  EXPECT_EQ(listing.PathOf("b.txt"), f.dir / "b.txt");

  // The empty pattern after the ";" matches no name, so the one Markdown file stands in the list
  // once.
  listing.SetMask("*.md;");
  listing.Reread();
  EXPECT_THAT(listing.ListedNames(), ElementsAre("notes.md"));
  listing.SetMask("*.none");
  listing.Reread();
  EXPECT_THAT(listing.ListedNames(), IsEmpty());
}

TEST(FolderListing, FolderTextForms) {
  Fixture f;
  ASSERT_EQ(mkdir((f.dir / "sub.txt/deeper").c_str(), 0755), 0);
  // The link leads from inside "sub.txt" back to the fixture's folder. Entering it must give the
  // folder it points to, not the path that was typed.
  ASSERT_EQ(symlink(f.Folder().c_str(), (f.dir / "sub.txt/back").c_str()), 0);
  const struct {
    const char* name;
    std::string text;
    std::string folder;
  } cases[] = {
      {"folder", f.Folder(), f.Folder()},
      {"ending in /", f.dir.Path(), f.Folder()},
      {"naming a file", f.dir / "notes.md", f.Folder()},
      {"ending in a pattern", f.dir / "*.md", f.Folder()},
      {"ending in a pattern that names no file", f.dir / "sub.txt/x?", f.dir / "sub.txt"},
      {"with . and ..", f.dir / "sub.txt/../sub.txt/./deeper", f.dir / "sub.txt/deeper"},
      {"through a link", f.dir / "sub.txt/back", f.Folder()},
      {"root", "/", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new listing for each case, so that no case starts from the folder of the one before.
    FolderListing listing;
    listing.ApplyFolderText(c.text);
    EXPECT_EQ(listing.ListedFolder(), c.folder);
  }
}

TEST(FolderListing, RelativeTextsStartFromTheLastFolderEntered) {
  Fixture f;
  ASSERT_EQ(mkdir((f.dir / "sub.txt/deeper").c_str(), 0755), 0);
  FolderListing listing;
  listing.ApplyFolderText("");  // changes nothing
  EXPECT_EQ(listing.ListedFolder(), "");
  listing.Reread();  // nothing entered: nothing read
  EXPECT_THAT(listing.ListedNames(), IsEmpty());

  listing.ApplyFolderText(f.Folder());
  listing.ApplyFolderText("sub.txt");
  EXPECT_EQ(listing.ListedFolder(), f.dir / "sub.txt");
  // Taken from "sub.txt", this goes down into "deeper" and up again, and so ends where it began.
  // Taken from the fixture's folder it would fail, as there is no "deeper" there.
  listing.ApplyFolderText("deeper/..");
  EXPECT_EQ(listing.ListedFolder(), f.dir / "sub.txt");
  listing.ApplyFolderText("");
  EXPECT_EQ(listing.ListedFolder(), f.dir / "sub.txt");
}

TEST(FolderListing, FailuresLeaveTheListingAsItWas) {
  Fixture f;
  FolderListing listing;
  listing.ApplyFolderText(f.Folder());
  listing.SetMask("*.md");
  listing.Reread();

  // Runs the action and wants an Error whose message holds the given part. An exception of another
  // type is not caught here and fails the whole test.
  const auto expectError = [](auto action, const std::string& part) {
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr(part));
    }
  };
  // In the expected text "/" binds before "+", so the path is joined first and the quotes are put
  // around it.
  expectError([&] { listing.ApplyFolderText(f.dir / "missing"); },
              "'" + f.dir / "missing" + "': No such file or directory");
  expectError([&] { listing.ApplyFolderText(f.dir / "missing/*.txt"); }, "missing");
  // The first pattern is good and the second holds a folder. The mask must be refused as a whole,
  // which the check for "*.md" below shows.
  expectError([&] { listing.SetMask("*.txt;sub/*.txt"); }, "sub/*.txt");
  EXPECT_EQ(listing.ListedFolder(), f.Folder());
  EXPECT_EQ(listing.Mask(), "*.md");
  EXPECT_THAT(listing.ListedNames(), ElementsAre("notes.md"));

  // The folder goes away under a listing that has already read it. The reread must then fail with
  // the folder's name and still keep the names read before.
  std::filesystem::remove_all(f.dir / "");
  expectError([&] { listing.Reread(); }, f.Folder());
  EXPECT_THAT(listing.ListedNames(), ElementsAre("notes.md"));
  ASSERT_EQ(mkdir(f.Folder().c_str(), 0700), 0);  // for the fixture's own clean-up
}

}  // namespace
}  // namespace textmason::test
