#include "engine/CorrectFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/CorrectFiles.h"
#include "engine/ReplaceAll.h"
#include "engine/RuleError.h"
#include "tests/TestSupport.h"
#include "tests/engine/CorrectOneFile.h"

namespace textmason::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

ReplaceList Rules(std::vector<ReplaceRule> rules) {
  ReplaceList list;
  list.Rules = std::move(rules);
  return list;
}

// An open descriptor of the file, closed at the end of the scope.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path, int flags = O_RDWR)
      : fd_(open(path.c_str(), flags | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
  }
  ~OpenFile() { Close(); }
  int fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(CorrectFileTest, RewritesTheFileWithTheResult) {
  TempDir dir;
  WriteFile(dir / "a.txt", "Visit http://x or HTTP://y\r\n");
  WriteFile(dir / "b.txt", std::string("\0http://\xFF", 9));
  FileCorrector corrector(Rules({{"http://", "https://", "", true}, {"[nw]", "[nu]", "", true}}),
                          {.ignoreCase = true, .useConditions = false});
  EXPECT_TRUE(CorrectFile(corrector, dir / "a.txt"));
  EXPECT_TRUE(CorrectFile(corrector, dir / "b.txt"));
  corrector.Finish();
  EXPECT_EQ(ReadFile(dir / "a.txt"), "Visit https://x or https://y\n");
  EXPECT_EQ(ReadFile(dir / "b.txt"), std::string("\0https://\xFF", 10));
  EXPECT_THAT(dir.List(), ElementsAre("a.txt", "b.txt"));
}

TEST(CorrectFileTest, RewritesEvenWhenNothingChanges) {
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
  const ReplaceList lists[] = {
      Rules({}),                        // no rule
      Rules({{"a", "b", "", false}}),   // no checked rule
      Rules({{"zzz", "b", "", true}}),  // nothing found
      Rules({{"", "b", "", true}}),     // an empty find text
  };
  for (const ReplaceList& list : lists) {
    SCOPED_TRACE(testing::Message() << "list " << (&list - lists));
    TempDir dir;
    WriteFile(dir / "all.bin", allBytes + allBytes);
    WriteFile(dir / "empty.txt", "");
    MakeOld(dir / "all.bin");
    MakeOld(dir / "empty.txt");
    FileCorrector corrector(list, {.ignoreCase = true, .useConditions = false});
    EXPECT_TRUE(CorrectFile(corrector, dir / "all.bin"));
    EXPECT_TRUE(CorrectFile(corrector, dir / "empty.txt"));
    EXPECT_EQ(ReadFile(dir / "all.bin"), allBytes + allBytes);
    EXPECT_EQ(ReadFile(dir / "empty.txt"), "");
    EXPECT_TRUE(WasRewritten(dir / "all.bin"));
    EXPECT_TRUE(WasRewritten(dir / "empty.txt"));
    EXPECT_THAT(dir.List(), ElementsAre("all.bin", "empty.txt"));
  }
}

// Files read in pieces: occurrences that the pieces cut are still found. The larger file's new
// content is written in the background while the rest is read.
TEST(CorrectFileTest, CorrectsLargeFilesWhole) {
  for (size_t size : {size_t{1} << 20, size_t{9} << 20}) {
    // An occurrence across every 64 KB boundary, the ends of the 256 KB pieces read among them,
    // cut after its first byte at one piece's end and after its second at the next.
    std::string content(size, '.');
    for (size_t boundary = 64 * 1024; boundary < content.size(); boundary += 64 * 1024) {
      const size_t before = boundary / (256 * 1024) % 2 + 1;
      content.replace(boundary - before, 3, "aBc");
    }
    const ReplaceList list = Rules({{"abc", "<X>", "", true}, {"..", ":", "", true}});
    const std::string expected =
        ReplaceAll(ReplaceAll(content, "abc", "<X>", true), "..", ":", true);
    for (bool useConditions : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << size << (useConditions ? " with" : " without") << " conditions");
      TempDir dir;
      WriteFile(dir / "big.txt", content);
      FileCorrector corrector(list, {.ignoreCase = true, .useConditions = useConditions});
      EXPECT_TRUE(CorrectFile(corrector, dir / "big.txt"));
      EXPECT_TRUE(ReadFile(dir / "big.txt") == expected);
    }
  }
}

TEST(CorrectFileTest, KeepsPermissionBits) {
  for (mode_t mode : {0600, 0640, 0755, 0622, 02644}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    TempDir dir;
    WriteFile(dir / "f.txt", "abc");
    ASSERT_EQ(chmod((dir / "f.txt").c_str(), mode), 0);
    FileCorrector corrector(Rules({{"b", "B", "", true}}),
                            {.ignoreCase = false, .useConditions = false});
    EXPECT_TRUE(CorrectFile(corrector, dir / "f.txt"));
    EXPECT_EQ(ReadFile(dir / "f.txt"), "aBc");
    EXPECT_EQ(StatOf(dir / "f.txt").st_mode & 07777, mode);
  }
}

struct SkipCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;  // makes dir/"x"
  const char* readOnlyFile;                     // holds "abc" with mode 0444, if any
};

TEST(CorrectFileTest, SkipsWhatIsNoWritableRegularFile) {
  const SkipCase cases[] = {
      {"missing", [](const TempDir&) {}, nullptr},
      {"folder", [](const TempDir& dir) { ASSERT_EQ(mkdir((dir / "x").c_str(), 0755), 0); },
       nullptr},
      {"FIFO", [](const TempDir& dir) { ASSERT_EQ(mkfifo((dir / "x").c_str(), 0666), 0); },
       nullptr},
      {"read-only file",
       [](const TempDir& dir) {
         WriteFile(dir / "x", "abc");
         ASSERT_EQ(chmod((dir / "x").c_str(), 0444), 0);
       },
       "x"},
      {"dangling link",
       [](const TempDir& dir) { ASSERT_EQ(symlink("nowhere", (dir / "x").c_str()), 0); }, nullptr},
      {"link to a read-only file",
       [](const TempDir& dir) {
         WriteFile(dir / "y", "abc");
         ASSERT_EQ(chmod((dir / "y").c_str(), 0444), 0);
         ASSERT_EQ(symlink("y", (dir / "x").c_str()), 0);
       },
       "y"},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir);
    const std::vector<std::string> before = dir.List();
    FileCorrector corrector(Rules({{"a", "b", "", true}}),
                            {.ignoreCase = true, .useConditions = false});
    EXPECT_FALSE(CorrectFile(corrector, dir / "x"));
    corrector.Finish();
    EXPECT_EQ(dir.List(), before);
    if (c.readOnlyFile != nullptr) {
      EXPECT_EQ(ReadFile(dir / c.readOnlyFile), "abc");
      EXPECT_EQ(StatOf(dir / c.readOnlyFile).st_mode & 07777, 0444u);
    }
  }
}

struct LockCase {
  const char* name;
  int openFlags;
  std::function<bool(int fd)> lock;
};

bool FcntlLock(int fd, int command, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, command, &lock) == 0;
}

// Another open description of the file holds a lock: the file is in use and skipped; once the
// lock is gone, the same file is corrected.
TEST(CorrectFileTest, SkipsFilesLockedByOthers) {
  const LockCase cases[] = {
      {"flock exclusive", O_RDWR, [](int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }},
      {"flock shared", O_RDONLY, [](int fd) { return flock(fd, LOCK_SH | LOCK_NB) == 0; }},
      {"OFD write lock", O_RDWR, [](int fd) { return FcntlLock(fd, F_OFD_SETLK, F_WRLCK); }},
      {"OFD read lock", O_RDONLY, [](int fd) { return FcntlLock(fd, F_OFD_SETLK, F_RDLCK); }},
      {"POSIX write lock", O_RDWR, [](int fd) { return FcntlLock(fd, F_SETLK, F_WRLCK); }},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "f.txt", "abc");
    MakeOld(dir / "f.txt");
    FileCorrector corrector(Rules({{"a", "b", "", true}}),
                            {.ignoreCase = true, .useConditions = false});
    OpenFile other(dir / "f.txt", c.openFlags);
    ASSERT_TRUE(c.lock(other.fd()));
    EXPECT_FALSE(CorrectFile(corrector, dir / "f.txt"));
    EXPECT_EQ(ReadFile(dir / "f.txt"), "abc");
    EXPECT_FALSE(WasRewritten(dir / "f.txt"));
    EXPECT_THAT(dir.List(), ElementsAre("f.txt"));

    other.Close();
    EXPECT_TRUE(CorrectFile(corrector, dir / "f.txt"));
    EXPECT_EQ(ReadFile(dir / "f.txt"), "bbc");
  }
}

TEST(CorrectFileTest, ConditionsDecideWhetherAFileIsCorrected) {
  ReplaceList list = Rules({{"a", "b", "", true}});
  list.Conditions.ReplaceIfContains = "NEEDLE";
  list.Conditions.DontReplaceIfContains = "veto";
  list.Conditions.DeriveConditionFlags();
  TempDir dir;
  WriteFile(dir / "plain.txt", "a haystack");
  WriteFile(dir / "needle.txt", "a needle");
  WriteFile(dir / "veto.txt", "a needle, VETO");
  WriteFile(dir / "empty.txt", "");
  for (const char* name : {"plain.txt", "needle.txt", "veto.txt", "empty.txt"}) {
    MakeOld(dir / name);
  }

  FileCorrector conditional(list, {.ignoreCase = true, .useConditions = true});
  EXPECT_FALSE(CorrectFile(conditional, dir / "plain.txt"));
  EXPECT_TRUE(CorrectFile(conditional, dir / "needle.txt"));
  EXPECT_FALSE(CorrectFile(conditional, dir / "veto.txt"));
  EXPECT_FALSE(CorrectFile(conditional, dir / "empty.txt"));
  conditional.Finish();
  EXPECT_EQ(ReadFile(dir / "plain.txt"), "a haystack");
  EXPECT_EQ(ReadFile(dir / "needle.txt"), "b needle");
  EXPECT_EQ(ReadFile(dir / "veto.txt"), "a needle, VETO");
  EXPECT_FALSE(WasRewritten(dir / "plain.txt"));
  EXPECT_FALSE(WasRewritten(dir / "veto.txt"));
  EXPECT_FALSE(WasRewritten(dir / "empty.txt"));

  // Without conditions the same list corrects every file.
  FileCorrector unconditional(list, {.ignoreCase = true, .useConditions = false});
  EXPECT_TRUE(CorrectFile(unconditional, dir / "plain.txt"));
  EXPECT_TRUE(CorrectFile(unconditional, dir / "empty.txt"));
  EXPECT_EQ(ReadFile(dir / "plain.txt"), "b hbystbck");
  EXPECT_EQ(ReadFile(dir / "empty.txt"), "");
  EXPECT_THAT(dir.List(), ElementsAre("empty.txt", "needle.txt", "plain.txt", "veto.txt"));
}

TEST(CorrectFileTest, RuleErrorLeavesTheFileAsItWas) {
  for (bool useConditions : {false, true}) {
    SCOPED_TRACE(useConditions ? "with conditions" : "without conditions");
    TempDir dir;
    WriteFile(dir / "f.xml", EntityBomb());
    MakeOld(dir / "f.xml");
    FileCorrector corrector(Rules({{"a", "b", "", true}, {"b", "c", "//r", true}}),
                            {.ignoreCase = true, .useConditions = useConditions});
    EXPECT_THROW(CorrectFile(corrector, dir / "f.xml"), RuleError);
    EXPECT_EQ(ReadFile(dir / "f.xml"), EntityBomb());
    EXPECT_FALSE(WasRewritten(dir / "f.xml"));
    EXPECT_THAT(dir.List(), ElementsAre("f.xml"));
    // The corrector takes the next file after the error, and fails it the same clean way.
    WriteFile(dir / "g.xml", EntityBomb());
    MakeOld(dir / "g.xml");
    EXPECT_THROW(CorrectFile(corrector, dir / "g.xml"), RuleError);
    EXPECT_EQ(ReadFile(dir / "g.xml"), EntityBomb());
    EXPECT_FALSE(WasRewritten(dir / "g.xml"));
    EXPECT_THAT(dir.List(), ElementsAre("f.xml", "g.xml"));
  }
}

TEST(CorrectFileTest, RejectedQueryIsAnErrorOfTheCorrector) {
  try {
    FileCorrector corrector(Rules({{"a", "b", "", true}, {"b", "c", "//[", true}}),
                            {.ignoreCase = true, .useConditions = false});
    ADD_FAILURE() << "no error";
  } catch (const RuleError& error) {
    EXPECT_THAT(error.what(), testing::StartsWith("Rule 2: invalid XPath query '//[': "));
  }
}

// An error in the middle of one file leaves nothing behind in the rules for the next file.
TEST(CorrectFileTest, NextFileAfterAnErrorIsCorrectedCleanly) {
  TempDir dir;
  std::string bomb = "<!DOCTYPE r [<!ENTITY e \"" + std::string(200 * 1024, 'x') + "\">]><r>";
  for (int i = 0; i < 20000; ++i) bomb += "&e;";
  bomb += "</r>";
  bomb = std::string(300 * 1024, 'x') + bomb;  // more than one piece through the plain rule
  WriteFile(dir / "bomb.xml", bomb);
  WriteFile(dir / "good.xml", "x<r>ax</r>\n");
  FileCorrector corrector(Rules({{"xx", "y", "", true}, {"a", "b", "//r", true}}),
                          {.ignoreCase = true, .useConditions = false});
  EXPECT_THROW(CorrectFile(corrector, dir / "bomb.xml"), RuleError);
  EXPECT_TRUE(CorrectFile(corrector, dir / "good.xml"));
  EXPECT_EQ(ReadFile(dir / "good.xml"), "x<r>bx</r>\n");
  EXPECT_EQ(ReadFile(dir / "bomb.xml"), bomb);
  EXPECT_THAT(dir.List(), ElementsAre("bomb.xml", "good.xml"));
}

TEST(CorrectFileTest, XPathRulesCorrectFiles) {
  TempDir dir;
  WriteFile(dir / "f.xml",
            "<?xml version=\"1.0\"?>\r\n<r>\r\n <a>old</a>\r\n <b>old</b>\r\n</r>\r\n");
  FileCorrector corrector(Rules({{"OLD", "new", "//a", true}}),
                          {.ignoreCase = true, .useConditions = false});
  EXPECT_TRUE(CorrectFile(corrector, dir / "f.xml"));
  EXPECT_EQ(ReadFile(dir / "f.xml"),
            "<?xml version=\"1.0\"?>\r\n<r>\r\n <a>new</a>\r\n <b>old</b>\r\n</r>\r\n");
}

TEST(CorrectFileTest, FollowsSymbolicLinks) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  WriteFile(dir / "real/target.txt", "abc");
  ASSERT_EQ(chmod((dir / "real/target.txt").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real/target.txt", (dir / "link.txt").c_str()), 0);
  FileCorrector corrector(Rules({{"b", "B", "", true}}),
                          {.ignoreCase = false, .useConditions = false});
  EXPECT_TRUE(CorrectFile(corrector, dir / "link.txt"));
  corrector.Finish();

  EXPECT_TRUE(S_ISLNK(StatOf(dir / "link.txt").st_mode));
  char target[256] = {};
  ASSERT_GT(readlink((dir / "link.txt").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real/target.txt");
  EXPECT_EQ(ReadFile(dir / "real/target.txt"), "aBc");
  EXPECT_EQ(StatOf(dir / "real/target.txt").st_mode & 07777, 0640u);
  EXPECT_THAT(dir.List(), ElementsAre("link.txt", "real"));
  EXPECT_THAT(ListFolder(dir / "real"), ElementsAre("target.txt"));
}

TEST(CorrectFileTest, RewritesHardLinkedFilesInPlace) {
  for (const std::string& content : {std::string("abcabc"), std::string(300000, 'b')}) {
    SCOPED_TRACE(content.size());
    TempDir dir;
    WriteFile(dir / "one.txt", content);
    ASSERT_EQ(link((dir / "one.txt").c_str(), (dir / "two.txt").c_str()), 0);
    const ino_t inode = StatOf(dir / "one.txt").st_ino;
    // The new text is shorter for the first file and longer for the second.
    FileCorrector corrector(Rules({{"abc", "x", "", true}, {"b", "bb", "", true}}),
                            {.ignoreCase = true, .useConditions = false});
    EXPECT_TRUE(CorrectFile(corrector, dir / "two.txt"));
    corrector.Finish();

    const std::string expected = ReplaceAll(ReplaceAll(content, "abc", "x", true), "b", "bb", true);
    EXPECT_EQ(ReadFile(dir / "one.txt"), expected);
    EXPECT_EQ(ReadFile(dir / "two.txt"), expected);
    EXPECT_EQ(StatOf(dir / "one.txt").st_ino, inode);
    EXPECT_EQ(StatOf(dir / "two.txt").st_ino, inode);
    EXPECT_EQ(StatOf(dir / "one.txt").st_nlink, 2u);
    EXPECT_THAT(dir.List(), ElementsAre("one.txt", "two.txt"));
  }
}

// --- A run over a list of files -----------------------------------------------------------------

struct RecordingObserver final : CorrectionObserver {
  std::vector<std::pair<std::string, bool>> done;
  void FileDone(const std::string& path, bool corrected) override {
    done.emplace_back(path, corrected);
  }
};

TEST(CorrectFilesTest, ReportsEveryFileInOrderSkippedOnesIncluded) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "ro.txt", "a");
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  FileCorrector corrector(Rules({{"a", "aa", "", true}}),
                          {.ignoreCase = true, .useConditions = false});
  RecordingObserver observer;
  CorrectFiles(corrector, {dir / "a.txt", dir / "missing.txt", dir / "ro.txt", dir / "a.txt"},
               &observer);
  EXPECT_THAT(observer.done,
              ElementsAre(std::pair(dir / "a.txt", true), std::pair(dir / "missing.txt", false),
                          std::pair(dir / "ro.txt", false), std::pair(dir / "a.txt", true)));
  EXPECT_EQ(ReadFile(dir / "a.txt"), "aaaa");  // listed twice, corrected twice
  EXPECT_EQ(ReadFile(dir / "ro.txt"), "a");
}

TEST(CorrectFilesTest, AnXPathErrorNamesTheFileAndEndsTheRun) {
  TempDir dir;
  WriteFile(dir / "1.txt", "a");
  WriteFile(dir / "2.xml", EntityBomb());
  WriteFile(dir / "3.txt", "a");
  MakeOld(dir / "3.txt");
  FileCorrector corrector(Rules({{"a", "b", "", true}, {"b", "c", "//r", true}}),
                          {.ignoreCase = true, .useConditions = false});
  RecordingObserver observer;
  try {
    CorrectFiles(corrector, {dir / "1.txt", dir / "2.xml", dir / "3.txt"}, &observer);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("'" + dir / "2.xml" + "': ", 0), 0u) << error.what();
  }
  EXPECT_THAT(observer.done, ElementsAre(std::pair(dir / "1.txt", true)));
  EXPECT_EQ(ReadFile(dir / "1.txt"), "b");  // not XML: the XPath rule leaves it
  EXPECT_EQ(ReadFile(dir / "2.xml"), EntityBomb());
  EXPECT_FALSE(WasRewritten(dir / "3.txt"));
}

// --- Files that wait in a group -----------------------------------------------------------------

// A corrector that changes "b" to "B", with a group of it that records what it commits, by tag.
struct RecordedGroup {
  FileCorrector corrector{Rules({{"b", "B", "", true}}),
                          {.ignoreCase = true, .useConditions = false}};
  std::vector<std::pair<size_t, bool>> committed;
  RewriteGroup group =
      corrector.NewGroup([this](size_t tag, bool done) { committed.emplace_back(tag, done); });
};

// Another program writes a file while its new content waits in a group, without taking the locks:
// keeping its size and setting its time back, or putting another file in its place. Its work is
// kept and the file is reported as not corrected; the others of the group are corrected.
TEST(CorrectFilesTest, FileChangedWhileItWaitsInItsGroupIsLeftToTheOtherProgram) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> change;
  } cases[] = {
      {"same size, time set back",
       [](const std::string& path) {
         WriteFile(path, "xyz");
         MakeOld(path);
       }},
      {"replaced",
       [](const std::string& path) {
         WriteFile(path + ".new", "xyz");
         MakeOld(path + ".new");
         ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (InMemory(dir)) GTEST_SKIP() << "files in memory do not wait in a group";
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
      WriteFile(dir / name, "abc");
      MakeOld(dir / name);
    }
    RecordedGroup run;
    ASSERT_TRUE(run.corrector.CorrectFileInGroup(dir / "1.txt", run.group, 1));
    ASSERT_TRUE(run.corrector.CorrectFileInGroup(dir / "2.txt", run.group, 2));
    ASSERT_TRUE(run.corrector.CorrectFileInGroup(dir / "3.txt", run.group, 3));
    c.change(dir / "2.txt");
    EXPECT_THAT(run.committed, ElementsAre());
    run.group.Commit();
    run.corrector.Finish();
    EXPECT_THAT(run.committed,
                ElementsAre(std::pair(1u, true), std::pair(2u, false), std::pair(3u, true)));
    EXPECT_EQ(ReadFile(dir / "1.txt"), "aBc");
    EXPECT_EQ(ReadFile(dir / "2.txt"), "xyz");
    EXPECT_EQ(ReadFile(dir / "3.txt"), "aBc");
    EXPECT_THAT(dir.List(), ElementsAre("1.txt", "2.txt", "3.txt"));
  }
}

// Files in memory have no flush to share: each is put in place as soon as it is corrected.
TEST(CorrectFilesTest, FilesInMemoryDoNotWaitInAGroup) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempDir dir("/dev/shm");
  if (!InMemory(dir)) GTEST_SKIP() << "/dev/shm is not in memory";
  WriteFile(dir / "1.txt", "abc");
  WriteFile(dir / "2.txt", "abc");
  RecordedGroup run;
  ASSERT_TRUE(run.corrector.CorrectFileInGroup(dir / "1.txt", run.group, 1));
  EXPECT_THAT(run.committed, ElementsAre(std::pair(1u, true)));
  EXPECT_EQ(ReadFile(dir / "1.txt"), "aBc");
  ASSERT_TRUE(run.corrector.CorrectFileInGroup(dir / "2.txt", run.group, 2));
  EXPECT_THAT(run.committed, ElementsAre(std::pair(1u, true), std::pair(2u, true)));
  run.group.Commit();
  run.corrector.Finish();
  EXPECT_EQ(ReadFile(dir / "2.txt"), "aBc");
  EXPECT_THAT(dir.List(), ElementsAre("1.txt", "2.txt"));
}

// A file listed again while it still waits in the group, by its name, through a symbolic link or
// by another of its hard links, is corrected again on the result of the correction before.
TEST(CorrectFilesTest, FileListedAgainInItsGroupIsCorrectedOnTheResult) {
  TempDir dir;
  WriteFile(dir / "a.txt", "x");
  WriteFile(dir / "b.txt", "x");
  WriteFile(dir / "h.txt", "x");
  ASSERT_EQ(symlink("a.txt", (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(link((dir / "h.txt").c_str(), (dir / "h2.txt").c_str()), 0);
  FileCorrector corrector(Rules({{"x", "xx", "", true}}),
                          {.ignoreCase = true, .useConditions = false});
  RecordingObserver observer;
  const std::vector<std::string> paths = {dir / "a.txt", dir / "h.txt",  dir / "b.txt",
                                          dir / "a.txt", dir / "h2.txt", dir / "link.txt",
                                          dir / "b.txt"};
  CorrectFiles(corrector, paths, &observer);
  EXPECT_EQ(ReadFile(dir / "a.txt"), std::string(8, 'x'));
  EXPECT_EQ(ReadFile(dir / "b.txt"), std::string(4, 'x'));
  EXPECT_EQ(ReadFile(dir / "h2.txt"), std::string(4, 'x'));
  EXPECT_EQ(StatOf(dir / "h.txt").st_ino, StatOf(dir / "h2.txt").st_ino);
  ASSERT_EQ(observer.done.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(observer.done[i], std::pair(paths[i], true)) << i;
  }
  EXPECT_THAT(dir.List(), ElementsAre("a.txt", "b.txt", "h.txt", "h2.txt", "link.txt"));
}

// Files locked by another program among the files of a group are skipped; the others are
// corrected, and every file is reported in list order.
TEST(CorrectFilesTest, LockedFilesAmongAGroupAreSkipped) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    paths.push_back(dir / (std::to_string(i) + ".txt"));
    WriteFile(paths.back(), "a");
  }
  OpenFile other(paths[1]);
  ASSERT_EQ(flock(other.fd(), LOCK_EX | LOCK_NB), 0);
  OpenFile another(paths[4], O_RDONLY);
  ASSERT_TRUE(FcntlLock(another.fd(), F_OFD_SETLK, F_RDLCK));
  FileCorrector corrector(Rules({{"a", "b", "", true}}),
                          {.ignoreCase = true, .useConditions = false});
  RecordingObserver observer;
  CorrectFiles(corrector, paths, &observer);
  for (size_t i = 0; i < paths.size(); ++i) {
    const bool locked = i == 1 || i == 4;
    EXPECT_EQ(ReadFile(paths[i]), locked ? "a" : "b") << i;
    EXPECT_EQ(observer.done[i], std::pair(paths[i], !locked)) << i;
  }
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// Files are put in place in groups; an observer that throws stops the run at once: the files
// reported are corrected, the later ones of the group are not.
TEST(CorrectFilesTest, ObserverThatThrowsLeavesTheLaterFilesOfTheGroupAlone) {
  struct ThrowingObserver final : CorrectionObserver {
    size_t calls = 0;
    void FileDone(const std::string&, bool) override {
      if (++calls == 3) throw Error("stop");
    }
  };
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    paths.push_back(dir / (std::to_string(i) + ".txt"));
    WriteFile(paths.back(), "a");
    MakeOld(paths.back());
  }
  FileCorrector corrector(Rules({{"a", "b", "", true}}),
                          {.ignoreCase = true, .useConditions = false});
  ThrowingObserver observer;
  EXPECT_THROW(CorrectFiles(corrector, paths, &observer), Error);
  EXPECT_EQ(observer.calls, 3u);
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(ReadFile(paths[i]), i < 3 ? "b" : "a") << i;
    EXPECT_EQ(WasRewritten(paths[i]), i < 3) << i;
  }
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// More files than one group holds, in several folders: each is corrected once and reported in
// order.
TEST(CorrectFilesTest, ManyFilesInSeveralGroups) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int folder = 0; folder < 3; ++folder) {
    const std::string sub = dir / ("d" + std::to_string(folder));
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    for (int i = 0; i < 250; ++i) {
      paths.push_back(sub + "/" + std::to_string(i) + ".txt");
      WriteFile(paths.back(), "a" + std::to_string(i));
    }
  }
  FileCorrector corrector(Rules({{"a", "b", "", true}}),
                          {.ignoreCase = true, .useConditions = false});
  RecordingObserver observer;
  CorrectFiles(corrector, paths, &observer);
  ASSERT_EQ(observer.done.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(observer.done[i], std::pair(paths[i], true)) << i;
    EXPECT_EQ(ReadFile(paths[i]), "b" + std::to_string(i % 250)) << i;
  }
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// --- Several files at once ----------------------------------------------------------------------

// The folders a run over many files is tried in: the system's temporary folder, where files may
// wait in groups for one flush, and one in memory, where each is put in place at once.
std::vector<std::string> RunFolders() {
  std::vector<std::string> parents = {std::filesystem::temp_directory_path().string()};
  if (std::filesystem::is_directory("/dev/shm")) parents.push_back("/dev/shm");
  return parents;
}

char FirstByte(const std::string& path) {
  OpenFile file(path, O_RDONLY);
  char byte = 0;
  EXPECT_EQ(pread(file.fd(), &byte, 1, 0), 1) << path;
  return byte;
}

// Checks, each time a file is reported corrected, that it and every file before it hold their new
// content (which begins with "A") and every file after it its old one: the files are put in
// place in list order, whichever thread finished first.
struct PutInPlaceObserver final : CorrectionObserver {
  const std::vector<std::string>& paths;
  size_t reported = 0;
  explicit PutInPlaceObserver(const std::vector<std::string>& files) : paths(files) {}
  void FileDone(const std::string& path, bool corrected) override {
    EXPECT_EQ(path, paths[reported]);
    EXPECT_TRUE(corrected) << path;
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(FirstByte(paths[i]), i <= reported ? 'A' : 'a')
          << "file " << i << " when file " << reported << " was reported";
    }
    ++reported;
  }
};

// Large files among small ones: the threads finish them out of order, the run puts them in place
// in list order.
TEST(ParallelCorrectFilesTest, PutsFilesInPlaceInListOrderWhicheverIsDoneFirst) {
  for (const std::string& parent : RunFolders()) {
    for (const size_t workers : {2u, 4u}) {
      SCOPED_TRACE(parent + ", " + std::to_string(workers) + " workers");
      TempDir dir(parent);
      std::vector<std::string> paths;
      for (int i = 0; i < 48; ++i) {
        paths.push_back(dir / (std::to_string(i) + ".txt"));
        WriteFile(paths.back(), i % 6 == 0 ? std::string(3 << 20, 'a') : "ab");
      }
      FileCorrector corrector(Rules({{"a", "A", "", true}}),
                              {.ignoreCase = false, .useConditions = false, .workers = workers});
      PutInPlaceObserver observer(paths);
      CorrectFiles(corrector, paths, &observer);
      EXPECT_EQ(observer.reported, paths.size());
      EXPECT_EQ(ReadFile(paths[1]), "Ab");
      EXPECT_EQ(ReadFile(paths[6]), std::string(3 << 20, 'A'));
      EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
    }
  }
}

// A file in the middle fails while the threads have corrected files after it: the files before it
// are put in place, it and the files after it keep their old content, and the new contents made
// for them are removed.
TEST(ParallelCorrectFilesTest, AFailureInTheMiddleLeavesItAndTheFilesAfterItAlone) {
  constexpr size_t kFailing = 15;
  for (const std::string& parent : RunFolders()) {
    for (const size_t workers : {2u, 4u}) {
      SCOPED_TRACE(parent + ", " + std::to_string(workers) + " workers");
      TempDir dir(parent);
      std::vector<std::string> paths;
      for (size_t i = 0; i < 40; ++i) {
        paths.push_back(dir / (std::to_string(i) + (i == kFailing ? ".xml" : ".txt")));
        WriteFile(paths.back(), i == kFailing ? EntityBomb() : "a");
        MakeOld(paths.back());
      }
      FileCorrector corrector(Rules({{"a", "b", "", true}, {"b", "c", "//r", true}}),
                              {.ignoreCase = true, .useConditions = false, .workers = workers});
      RecordingObserver observer;
      try {
        CorrectFiles(corrector, paths, &observer);
        ADD_FAILURE() << "no error";
      } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("'" + paths[kFailing] + "': ", 0), 0u)
            << error.what();
      }
      EXPECT_EQ(observer.done.size(), kFailing);
      for (size_t i = 0; i < paths.size(); ++i) {
        if (i != kFailing) {
          EXPECT_EQ(ReadFile(paths[i]), i < kFailing ? "b" : "a") << i;
        }
        EXPECT_EQ(WasRewritten(paths[i]), i < kFailing) << i;
      }
      EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
    }
  }
}

// Files listed many times, by their names, through a symbolic link and by another hard link, close
// together and far apart: each listing corrects the result of the one before, on one thread or
// several.
TEST(ParallelCorrectFilesTest, FileListedManyTimesIsCorrectedOnEachResult) {
  for (const size_t workers : {1u, 2u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir / name, "x");
    ASSERT_EQ(symlink("a.txt", (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(link((dir / "b.txt").c_str(), (dir / "b2.txt").c_str()), 0);
    const std::vector<std::string> names = {"a.txt", "b.txt", "link.txt", "c.txt", "b2.txt",
                                            "a.txt", "a.txt", "c.txt"};
    std::vector<std::string> paths;
    for (int round = 0; round < 3; ++round) {
      for (const std::string& name : names) paths.push_back(dir / name);
    }
    FileCorrector corrector(Rules({{"x", "xx", "", true}}),
                            {.ignoreCase = true, .useConditions = false, .workers = workers});
    RecordingObserver observer;
    CorrectFiles(corrector, paths, &observer);
    EXPECT_EQ(ReadFile(dir / "a.txt"), std::string(size_t{1} << 12, 'x'));  // 4 listings a round
    EXPECT_EQ(ReadFile(dir / "b.txt"), std::string(size_t{1} << 6, 'x'));
    EXPECT_EQ(ReadFile(dir / "c.txt"), std::string(size_t{1} << 6, 'x'));
    ASSERT_EQ(observer.done.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(observer.done[i], std::pair(paths[i], true)) << i;
    }
    EXPECT_THAT(dir.List(), ElementsAre("a.txt", "b.txt", "b2.txt", "c.txt", "link.txt"));
  }
}

// The conditions decide on each thread: the files they reject are neither rewritten nor left with
// a temporary file, and are reported as skipped in their place.
TEST(ParallelCorrectFilesTest, ConditionsAreAskedForEachFile) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 30; ++i) {
    paths.push_back(dir / (std::to_string(i) + ".txt"));
    WriteFile(paths.back(), i % 3 == 0 ? "keep a" : "a");
    MakeOld(paths.back());
  }
  ReplaceList list = Rules({{"a", "b", "", true}});
  list.Conditions.DontReplaceIfContains = "keep";
  list.Conditions.DeriveConditionFlags();
  FileCorrector corrector(list, {.ignoreCase = true, .useConditions = true, .workers = 3});
  RecordingObserver observer;
  CorrectFiles(corrector, paths, &observer);
  ASSERT_EQ(observer.done.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const bool kept = i % 3 == 0;
    EXPECT_EQ(observer.done[i], std::pair(paths[i], !kept)) << i;
    EXPECT_EQ(ReadFile(paths[i]), kept ? "keep a" : "b") << i;
    EXPECT_EQ(WasRewritten(paths[i]), !kept) << i;
  }
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace textmason::test
