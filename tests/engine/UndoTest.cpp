// Taking a file run back: what it puts back, what it leaves, and what it leaves behind.

#include "platform/UndoStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/CorrectFiles.h"
#include "tests/SyscallControl.h"
#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Corrects `paths` in order with the rule a -> A, keeping their old contents in `undo`.
void RunWithUndo(UndoStore& undo, const std::vector<std::string>& paths) {
  ReplaceList list;
  list.Rules.push_back({"a", "A", "", true});
  FileCorrector corrector(list, {}, &undo);
  CorrectFiles(corrector, paths);
}

// The undo stores in the folder `dir`.
std::vector<std::string> Stores(const TempDir& dir) {
  std::vector<std::string> stores;
  for (const std::string& name : dir.List()) {
    if (name.starts_with(".textmason-undo.")) stores.push_back(name);
  }
  return stores;
}

std::vector<std::string> LeftPaths(const UndoReport& report) {
  std::vector<std::string> paths;
  for (const UndoReport::Left& left : report.left) {
    EXPECT_EQ(left.reason, "") << left.path;
    paths.push_back(left.path);
  }
  return paths;
}

// A file replaced by the run gets its own inode back, with its owner, permissions and links; a
// file rewritten in place (two hard links) keeps its inode and gets its old bytes back; a file
// that the run corrected twice gets the content it had before the first.
TEST(UndoTest, PutsBackTheBytesAndInodesTheRunReplaced) {
  TempDir dir;
  WriteFile(dir / "plain.txt", "a plain file");
  chmod((dir / "plain.txt").c_str(), 0640);
  WriteFile(dir / "linked.txt", "a linked file");
  ASSERT_EQ(link((dir / "linked.txt").c_str(), (dir / "linked-too.txt").c_str()), 0);
  WriteFile(dir / "twice.txt", "aa");
  WriteFile(dir / "same.txt", "no letter to replace");
  const std::vector<std::string> names = {"plain.txt", "linked.txt", "twice.txt", "same.txt"};
  std::vector<struct stat> before;
  for (const std::string& name : names) before.push_back(StatOf(dir / name));

  UndoStore undo;
  RunWithUndo(undo, {dir / "plain.txt", dir / "linked.txt", dir / "twice.txt", dir / "twice.txt",
                     dir / "same.txt"});
  EXPECT_EQ(ReadFile(dir / "plain.txt"), "A plAin file");
  EXPECT_EQ(ReadFile(dir / "linked-too.txt"), "A linked file");
  EXPECT_EQ(ReadFile(dir / "twice.txt"), "AA");
  EXPECT_NE(StatOf(dir / "plain.txt").st_ino, before[0].st_ino);
  EXPECT_EQ(StatOf(dir / "linked.txt").st_ino, before[1].st_ino);
  ASSERT_EQ(Stores(dir).size(), 1u);
  EXPECT_TRUE(undo.CanUndo());
  EXPECT_THAT(undo.NotKeptFiles(), IsEmpty());

  const UndoReport report = undo.Undo();
  EXPECT_THAT(report.restored, ElementsAre(dir / "plain.txt", dir / "linked.txt",
                                           dir / "twice.txt", dir / "same.txt"));
  EXPECT_THAT(LeftPaths(report), IsEmpty());
  EXPECT_EQ(ReadFile(dir / "plain.txt"), "a plain file");
  EXPECT_EQ(ReadFile(dir / "linked.txt"), "a linked file");
  EXPECT_EQ(ReadFile(dir / "linked-too.txt"), "a linked file");
  EXPECT_EQ(ReadFile(dir / "twice.txt"), "aa");
  EXPECT_EQ(ReadFile(dir / "same.txt"), "no letter to replace");
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const struct stat after = StatOf(dir / names[i]);
    EXPECT_EQ(after.st_ino, before[i].st_ino);
    EXPECT_EQ(after.st_mode, before[i].st_mode);
    EXPECT_EQ(after.st_uid, before[i].st_uid);
    EXPECT_EQ(after.st_nlink, before[i].st_nlink);
  }
  EXPECT_THAT(Stores(dir), IsEmpty());
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_THAT(LeftoverFiles(dir.Path()), IsEmpty());
}

// A program that has the file open would go on with the run's content after a rename: the file
// keeps the inode the run gave it, and its old content is written into it.
TEST(UndoTest, FileOpenElsewhereGetsItsOldContentInItsInode) {
  TempDir dir;
  WriteFile(dir / "open.txt", "abc");
  UndoStore undo;
  RunWithUndo(undo, {dir / "open.txt"});
  const ino_t runs = StatOf(dir / "open.txt").st_ino;
  const int reader = open((dir / "open.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const UndoReport report = undo.Undo();
  EXPECT_THAT(report.restored, ElementsAre(dir / "open.txt"));
  EXPECT_EQ(StatOf(dir / "open.txt").st_ino, runs);
  char bytes[8] = {};
  EXPECT_EQ(pread(reader, bytes, sizeof bytes, 0), 3);
  EXPECT_EQ(std::string(bytes), "abc");
  close(reader);
  EXPECT_THAT(LeftoverFiles(dir.Path()), IsEmpty());
}

// Whoever changed a file after the run (its content, its times, its name's file, or removed it)
// keeps the change; the undo lists the file and puts back the others.
TEST(UndoTest, FilesChangedSinceTheRunAreLeftAsTheyAreAndListed) {
  TempDir dir;
  const std::vector<std::string> names = {"appended.txt", "replaced.txt", "removed.txt",
                                          "touched.txt",  "linked.txt",   "kept.txt"};
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    WriteFile(dir / name, "abc");
    paths.push_back(dir / name);
  }
  ASSERT_EQ(link((dir / "linked.txt").c_str(), (dir / "linked-too.txt").c_str()), 0);
  UndoStore undo;
  RunWithUndo(undo, paths);

  WriteFile(dir / "appended.txt", "Abc and more");
  WriteFile(dir / "new.txt", "Abc");
  ASSERT_EQ(rename((dir / "new.txt").c_str(), (dir / "replaced.txt").c_str()), 0);
  ASSERT_EQ(unlink((dir / "removed.txt").c_str()), 0);
  MakeOld(dir / "touched.txt");
  WriteFile(dir / "linked-too.txt", "ABC");

  const UndoReport report = undo.Undo();
  EXPECT_THAT(report.restored, ElementsAre(dir / "kept.txt"));
  EXPECT_THAT(LeftPaths(report), ElementsAre(dir / "appended.txt", dir / "replaced.txt",
                                             dir / "removed.txt", dir / "touched.txt",
                                             dir / "linked.txt"));
  EXPECT_EQ(ReadFile(dir / "kept.txt"), "abc");
  EXPECT_EQ(ReadFile(dir / "appended.txt"), "Abc and more");
  EXPECT_EQ(ReadFile(dir / "replaced.txt"), "Abc");
  EXPECT_EQ(ReadFile(dir / "touched.txt"), "Abc");
  EXPECT_EQ(ReadFile(dir / "linked.txt"), "ABC");
  EXPECT_THAT(Stores(dir), IsEmpty());
}

// Switched off, the run keeps nothing; switched on, what it keeps goes with the store.
TEST(UndoTest, NothingIsLeftBehindWithoutUndoNorOnceTheStoreGoes) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept, then discarded" : "switched off");
    TempDir dir;
    WriteFile(dir / "plain.txt", "abc");
    WriteFile(dir / "linked.txt", "abc");
    ASSERT_EQ(link((dir / "linked.txt").c_str(), (dir / "linked-too.txt").c_str()), 0);
    {
      UndoStore undo(keep);
      RunWithUndo(undo, {dir / "plain.txt", dir / "linked.txt"});
      EXPECT_EQ(undo.CanUndo(), keep);
      EXPECT_EQ(Stores(dir).size(), keep ? 1u : 0u);
    }
    EXPECT_EQ(ReadFile(dir / "plain.txt"), "Abc");
    EXPECT_EQ(ReadFile(dir / "linked-too.txt"), "Abc");
    EXPECT_THAT(dir.List(), ElementsAre("linked-too.txt", "linked.txt", "plain.txt"));
  }
}

const std::vector<long> kRenameCalls = {SYS_rename, SYS_renameat, SYS_renameat2};

// A run killed after it kept a file leaves its store. While that run lives, another run in the
// folder leaves the store alone; once it is dead, the next run in the folder removes it.
TEST(UndoTest, StoreOfAKilledRunIsRemovedByTheNextRunInItsFolder) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir / name, "abc");
  bool stopped = false;
  const RunResult killed = RunStoppedAtCall(
      UNDOABLE_RUN_EXECUTABLE, {"a", "A", dir / "a.txt", dir / "b.txt"}, dir.Path(), kRenameCalls,
      [&dir](StoppedProgram& program) {
        const std::vector<std::string> live = Stores(dir);
        EXPECT_EQ(live.size(), 1u);
        UndoStore other;
        RunWithUndo(other, {dir / "c.txt"});
        EXPECT_EQ(Stores(dir).size(), 2u);
        other.Discard();
        EXPECT_EQ(Stores(dir), live);
        program.Signal(SIGKILL);
      },
      &stopped);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(killed.signal, SIGKILL);
  const std::vector<std::string> stale = Stores(dir);
  ASSERT_EQ(stale.size(), 1u) << "the kill came after the first file was kept";
  EXPECT_THAT(ListFolder(dir / stale[0]),
              ElementsAre(std::to_string(StatOf(dir / "a.txt").st_ino)));

  UndoStore next(false);
  RunWithUndo(next, {dir / "c.txt"});
  EXPECT_THAT(Stores(dir), IsEmpty());
  EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
  EXPECT_EQ(ReadFile(dir / "c.txt"), "Abc");
}

// A file whose old inode cannot be kept (here: no room for the link) is corrected all the same,
// and the run names it.
TEST(UndoTest, FileThatCannotBeKeptIsCorrectedAndNamed) {
  TempDir dir;
  WriteFile(dir / "a.txt", "abc");
  WriteFile(dir / "b.txt", "cba");
  const RunResult result =
      RunWithFailingCalls(UNDOABLE_RUN_EXECUTABLE, {"a", "A", dir / "a.txt", dir / "b.txt"},
                          dir.Path(), {{SYS_linkat, ENOSPC}, {SYS_link, ENOSPC}});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "not kept: " + dir / "a.txt" + "\nnot kept: " + dir / "b.txt" + "\n");
  EXPECT_EQ(ReadFile(dir / "a.txt"), "Abc");
  EXPECT_EQ(ReadFile(dir / "b.txt"), "cbA");
  EXPECT_THAT(dir.List(), ElementsAre("a.txt", "b.txt"));
}

}  // namespace
}  // namespace textmason::test
