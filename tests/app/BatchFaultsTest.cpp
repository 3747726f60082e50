// The batch run under faults: signals and kills at chosen moments, other programs and other users,
// files that cannot be replaced, failing system calls. Every file must end up with its old or its
// new content, and nothing may be left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/SyscallControl.h"
#include "tests/TestSupport.h"
#include "tests/app/BatchTestSupport.h"

namespace textmason::test {
namespace {

std::vector<std::string> ListArguments(const TempDir& dir) {
  return {dir / "files.txt", dir / "rules.lst"};
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// A file with two names, "one.txt" and "two.txt", is rewritten in place; its new content (every
// "b" removed) is shorter than its old one, so that a rewrite cut short leaves the old end.
struct HardLinkedFile {
  const std::string oldContent = Repeat("abc\n", 5000);
  const std::string newContent = Repeat("ac\n", 5000);
  ino_t inode;

  explicit HardLinkedFile(const TempDir& dir) {
    WriteFile(dir / "one.txt", oldContent);
    EXPECT_EQ(link((dir / "one.txt").c_str(), (dir / "two.txt").c_str()), 0);
    inode = StatOf(dir / "one.txt").st_ino;
    WriteFile(dir / "files.txt", "one.txt\n");
    WriteFile(dir / "rules.lst", ListFile(Item("b", "")));
  }

  void ExpectContent(const TempDir& dir, const std::string& content) const {
    for (const char* name : {"one.txt", "two.txt"}) {
      EXPECT_TRUE(ReadFile(dir / name) == content) << name;
      EXPECT_EQ(StatOf(dir / name).st_ino, inode) << name;
    }
  }
};

// Holds the program where it shortens the file it rewrites in place: the new content is written
// over the old one, whose end is still there.
RunResult RunStoppedInTheInPlaceWrite(const TempDir& dir,
                                      const std::function<void(StoppedProgram&)>& whileStopped) {
  bool stopped = false;
  RunResult result = RunStoppedAtCall(TextmasonExecutable(), ListArguments(dir), dir.Path(),
                                      {SYS_ftruncate}, whileStopped, &stopped);
  EXPECT_TRUE(stopped);
  return result;
}

// The calls that flush or start to write out a new content: by then it is complete in its
// temporary file and not yet in place. Files in memory (tmpfs) are not flushed at all.
const std::vector<long> kFlushCalls = {SYS_fsync, SYS_fdatasync, SYS_sync_file_range};

// --- Signals and kills ---------------------------------------------------------------------------

TEST(BatchFaults, SignalDuringAnInPlaceRewriteWaitsUntilItIsComplete) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    const HardLinkedFile file(dir);
    bool taken = false;
    const RunResult result = RunStoppedInTheInPlaceWrite(
        dir, [&](StoppedProgram& program) { taken = program.Signal(signal); });
    EXPECT_TRUE(taken);
    EXPECT_EQ(result.signal, signal) << result.err;
    file.ExpectContent(dir, file.newContent);
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

// After a kill in the middle of an in-place rewrite the file is neither old nor new; the next run
// that meets it, under either name, puts the old content back from the backup and corrects that,
// also when it comes after enough files of its folder that the run lists the folder instead of
// looking for each file's backup.
TEST(BatchFaults, InPlaceRewriteCutShortByAKillIsRestoredByTheNextRun) {
  for (const int filesBefore : {0, 20}) {
    for (const char* nameInTheNextRun : {"one.txt", "two.txt"}) {
      SCOPED_TRACE(std::string(nameInTheNextRun) + " after " + std::to_string(filesBefore));
      TempDir dir;
      const HardLinkedFile file(dir);
      const RunResult killed = RunStoppedInTheInPlaceWrite(
          dir, [](StoppedProgram& program) { program.Signal(SIGKILL); });
      EXPECT_EQ(killed.signal, SIGKILL);

      std::string fileList;
      for (int i = 0; i < filesBefore; ++i) {
        const std::string name = "other" + std::to_string(i) + ".txt";
        WriteFile(dir / name, "abc");
        fileList += name + "\n";
      }
      WriteFile(dir / "files.txt", fileList + nameInTheNextRun);
      ExpectSilentSuccess(RunBatch(dir));
      file.ExpectContent(dir, file.newContent);
      for (int i = 0; i < filesBefore; ++i)
        EXPECT_EQ(ReadFile(dir / ("other" + std::to_string(i) + ".txt")), "ac");
      EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
    }
  }
}

TEST(BatchFaults, SignalWhileTheBackupIsMadeLeavesTheFileAndNothingElse) {
  TempDir dir;
  const HardLinkedFile file(dir);
  bool stopped = false;
  bool taken = false;
  // The first positioned write is the copy of the old content into the backup.
  const RunResult result = RunStoppedAtCall(
      TextmasonExecutable(), ListArguments(dir), dir.Path(), {SYS_pwrite64},
      [&](StoppedProgram& program) { taken = program.Signal(SIGTERM); }, &stopped);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(taken);
  EXPECT_EQ(result.signal, SIGTERM) << result.err;
  file.ExpectContent(dir, file.oldContent);
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// A kill leaves the temporary file of the file at hand. The next run that rewrites that file
// removes it first, unless a running program holds its lock: then the file is in use.
TEST(BatchFaults, TemporaryFileOfAKilledRunIsRemovedByTheNextRun) {
  TempDir dir;
  if (InMemory(dir)) GTEST_SKIP() << "files in memory are not flushed: no call to stop at";
  WriteFile(dir / "a.txt", "abc");
  WriteFile(dir / "files.txt", "a.txt\n");
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  bool stopped = false;
  const RunResult killed = RunStoppedAtCall(
      TextmasonExecutable(), ListArguments(dir), dir.Path(), kFlushCalls,
      [](StoppedProgram& program) { program.Signal(SIGKILL); }, &stopped);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
  const std::vector<std::string> leftovers = LeftoverFiles(dir.Path());
  ASSERT_FALSE(leftovers.empty()) << "the kill came after the temporary file was made";

  {
    // A running program that still writes its temporary files holds their locks.
    std::vector<int> held;
    for (const std::string& path : leftovers) {
      held.push_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(flock(held.back(), LOCK_EX | LOCK_NB), 0);
    }
    ExpectSilentSuccess(RunBatch(dir));
    EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
    EXPECT_EQ(LeftoverFiles(dir.Path()), leftovers);
    for (int fd : held) close(fd);
  }

  ExpectSilentSuccess(RunBatch(dir));
  EXPECT_EQ(ReadFile(dir / "a.txt"), "aBc");
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// --- Other programs and other users --------------------------------------------------------------

// Another program that ignores the locks writes the file while its new content waits to be put in
// place, keeps its size and sets its modification time back: its write must not be lost.
TEST(BatchFaults, WriteOfAnotherProgramThatKeepsSizeAndTimeIsKept) {
  TempDir dir;
  if (InMemory(dir)) GTEST_SKIP() << "files in memory are not flushed: no call to stop at";
  WriteFile(dir / "a.txt", "abc 1");
  MakeOld(dir / "a.txt");
  WriteFile(dir / "files.txt", "a.txt\n");
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  bool stopped = false;
  const RunResult result = RunStoppedAtCall(
      TextmasonExecutable(), ListArguments(dir), dir.Path(), kFlushCalls,
      [&](StoppedProgram&) {
        WriteFile(dir / "a.txt", "xyz 2");
        MakeOld(dir / "a.txt");
      },
      &stopped);
  ASSERT_TRUE(stopped);
  ExpectSilentSuccess(result);
  EXPECT_EQ(ReadFile(dir / "a.txt"), "xyz 2");
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// An ordinary user may write a world-writable file of root's but cannot give a new file to root:
// the file is rewritten in place and keeps its owner. In a sticky folder the user could not even
// replace it.
TEST(BatchFaults, FileOfAnotherUserKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  for (mode_t folderMode : {0777, 01777}) {
    SCOPED_TRACE(testing::Message() << "folder " << std::oct << folderMode);
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "shared").c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "shared").c_str(), folderMode), 0);
    WriteFile(dir / "shared/a.txt", "abc");
    ASSERT_EQ(chown((dir / "shared/a.txt").c_str(), 0, 0), 0);
    ASSERT_EQ(chmod((dir / "shared/a.txt").c_str(), 0666), 0);
    const ino_t inode = StatOf(dir / "shared/a.txt").st_ino;
    WriteFile(dir / "files.txt", "shared/a.txt\n");
    WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));

    ExpectSilentSuccess(RunBatch(dir, "setpriv --reuid=65534 --regid=65534 --clear-groups"));
    EXPECT_EQ(ReadFile(dir / "shared/a.txt"), "aBc");
    const struct stat info = StatOf(dir / "shared/a.txt");
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    EXPECT_EQ(info.st_ino, inode);
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

// A folder with the set-group-ID bit gives its group to new files: a replaced file keeps its own
// group whether or not it is the folder's, and its owner whether or not it is the run's.
TEST(BatchFaults, ReplacedFilesKeepTheirOwnersInAFolderThatGivesItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TempDir dir;
  ASSERT_EQ(chown(dir.Path().c_str(), 0, 100), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 02775), 0);
  const struct Case {
    const char* name;
    uid_t user;
    gid_t group;
  } cases[] = {{"folders-group.txt", 0, 100}, {"root-group.txt", 0, 0}, {"nobody.txt", 65534, 0}};
  std::string list;
  for (const Case& c : cases) {
    WriteFile(dir / c.name, "abc");
    ASSERT_EQ(chown((dir / c.name).c_str(), c.user, c.group), 0);
    list += std::string(c.name) + "\n";
  }
  WriteFile(dir / "files.txt", list);
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));

  ExpectSilentSuccess(RunBatch(dir));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFile(dir / c.name), "aBc");
    const struct stat info = StatOf(dir / c.name);
    EXPECT_EQ(info.st_uid, c.user);
    EXPECT_EQ(info.st_gid, c.group);
  }
}

// --- Files that can be written but not replaced --------------------------------------------------

// A file with another file mounted over it: renaming over a mount point is refused.
TEST(BatchFaults, BindMountedFileIsRewrittenInPlace) {
  if (RunCommand("/usr/bin/unshare", {"-m", "true"}).exitStatus != 0)
    GTEST_SKIP() << "needs the right to mount (a mount namespace of its own)";
  TempDir dir;
  WriteFile(dir / "real.txt", "abc");
  WriteFile(dir / "mounted.txt", "xyz");
  WriteFile(dir / "files.txt", "mounted.txt\n");
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  // The mount lives in a mount namespace that ends with the program.
  ExpectSilentSuccess(RunBatch(dir,
                               "unshare -m --propagation private sh -c "
                               "'mount --bind real.txt mounted.txt && exec \"$0\" \"$@\"'"));
  EXPECT_EQ(ReadFile(dir / "real.txt"), "aBc");
  EXPECT_EQ(ReadFile(dir / "mounted.txt"), "xyz");
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// Temporary files are named relative to their folder, so a path that is just short enough to name
// the file works, and a name of the longest length still gets a temporary name that fits.
TEST(BatchFaults, LongPathsAndNames) {
  TempDir dir;
  std::string folder = dir.Path();
  // Folders of 200 bytes down to a path of 4085 bytes, whose file "a.txt" has a path of 4090.
  while (folder.size() < 4085) {
    folder += std::string(std::min<size_t>(200, 4085 - folder.size() - 1), 'd') + "/";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder.size();
  }
  const std::vector<std::string> paths = {folder + "a.txt", dir / std::string(255, 'n'),
                                          dir / (std::string(254, 'n') + "2")};
  std::string fileList;
  for (const std::string& path : paths) {
    WriteFile(path, "abc");
    fileList += path + "\n";
  }
  WriteFile(dir / "files.txt", fileList);
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  ExpectSilentSuccess(RunBatch(dir));
  for (const std::string& path : paths) EXPECT_EQ(ReadFile(path), "aBc") << path.size();
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// The writable files of /proc and /sys are no files of a disk: they are skipped like devices. (This
// parameter of the kernel takes back the text it shows, should it ever be written.)
TEST(BatchFaults, PseudoFilesAreSkipped) {
  const std::string parameter = "/sys/module/printk/parameters/time";
  if (geteuid() != 0 || access(parameter.c_str(), W_OK) != 0)
    GTEST_SKIP() << "needs root and " << parameter;
  TempDir dir;
  WriteFile(dir / "a.txt", "abc");
  WriteFile(dir / "files.txt", "/proc/self/comm\n" + parameter + "\na.txt\n");
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  ExpectSilentSuccess(RunBatch(dir));
  EXPECT_EQ(ReadFile(dir / "a.txt"), "aBc");
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// A program that opened the file before the run, then waits for its lock and appends, gets the
// lock once the run is done: its line must land in the file that has the name, not in an old one
// whose name a rename took.
TEST(BatchFaults, WriterThatWaitsForTheLockAppendsToTheFileThatHasTheName) {
  TempDir dir;
  WriteFile(dir / "a.txt", "abc\n");
  WriteFile(dir / "files.txt", "a.txt\n");
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  const std::string path = dir / "a.txt";
  int opened[2], go[2];
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    char byte = 0;
    if (fd < 0 || write(opened[1], "o", 1) != 1 || read(go[0], &byte, 1) != 1) _exit(1);
    if (flock(fd, LOCK_EX) != 0 || write(fd, "line\n", 5) != 5) _exit(1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(opened[0], &byte, 1), 1);
  // Held where the file is locked and its new content written: the writer then waits for the lock.
  bool stopped = false;
  ExpectSilentSuccess(RunStoppedAtCall(
      TextmasonExecutable(), ListArguments(dir), dir.Path(), {SYS_fchmod},
      [&](StoppedProgram&) {
        EXPECT_EQ(write(go[1], "g", 1), 1);
        usleep(100 * 1000);
      },
      &stopped));
  EXPECT_TRUE(stopped);
  if (!stopped) {
    EXPECT_EQ(write(go[1], "g", 1), 1);  // the writer must not wait for ever
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const int fd : {opened[0], opened[1], go[0], go[1]}) close(fd);
  EXPECT_EQ(ReadFile(path), "aBc\nline\n");
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// --- Failing system calls ------------------------------------------------------------------------

TEST(BatchFaults, FailingSystemCallsAreErrorsWithTheirReason) {
  const struct {
    const char* name;
    std::vector<FailingCall> calls;
    bool hardLinked;
  } cases[] = {
      {"extended attributes cannot be listed", {{SYS_flistxattr, EIO}}, false},
      {"an extended attribute cannot be read", {{SYS_fgetxattr, EIO}}, false},
      {"a temporary file cannot be removed", {{SYS_unlink, EIO}, {SYS_unlinkat, EIO}}, true},
      {"the file cannot be opened", {{SYS_openat, EIO, 2, O_ACCMODE | O_CREAT, O_RDWR}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "a.txt", "abc");
    ASSERT_EQ(setxattr((dir / "a.txt").c_str(), "user.note", "kept", 4, 0), 0);
    if (c.hardLinked) {
      ASSERT_EQ(link((dir / "a.txt").c_str(), (dir / "alias.txt").c_str()), 0);
    }
    WriteFile(dir / "later.txt", "abc");
    MakeOld(dir / "a.txt");
    MakeOld(dir / "later.txt");
    WriteFile(dir / "files.txt", "a.txt\nlater.txt\n");
    WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));

    const std::string report = ExpectErrorReport(
        RunWithFailingCalls(TextmasonExecutable(), ListArguments(dir), dir.Path(), c.calls));
    EXPECT_NE(report.find(dir / "a.txt"), std::string::npos) << report;
    EXPECT_NE(report.find(": Input/output error"), std::string::npos) << report;
    EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
    EXPECT_FALSE(WasRewritten(dir / "a.txt"));
    EXPECT_EQ(ReadFile(dir / "later.txt"), "abc");
    EXPECT_FALSE(WasRewritten(dir / "later.txt"));

    // Without the failures the next run corrects the file and clears what was left.
    ExpectSilentSuccess(RunBatch(dir));
    EXPECT_EQ(ReadFile(dir / "a.txt"), "aBc");
    char value[8] = {};
    EXPECT_EQ(getxattr((dir / "a.txt").c_str(), "user.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

// One file, "a.txt" ("abc", made old), listed for a rule that changes it.
void ListOneFile(const TempDir& dir) {
  WriteFile(dir / "a.txt", "abc");
  MakeOld(dir / "a.txt");
  WriteFile(dir / "files.txt", "a.txt\n");
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
}

// A replace list that exists but cannot be read is an error that names it and its reason; no file
// is touched. (A missing list is a silent end, tested with the batch run.)
TEST(BatchFaults, ReplaceListThatCannotBeReadIsAnError) {
  const struct {
    const char* name;
    std::function<RunResult(const TempDir&)> run;
  } cases[] = {
      {"its open fails",
       [](const TempDir& dir) {
         // The program's own small files are opened read-only without a terminal.
         return RunWithFailingCalls(TextmasonExecutable(), ListArguments(dir), dir.Path(),
                                    {{SYS_openat, EIO, 2, O_ACCMODE | O_NOCTTY, O_NOCTTY}});
       }},
      {"its read fails",
       [](const TempDir& dir) {
         return RunWithFailingCallsOnFile(TextmasonExecutable(), ListArguments(dir), dir.Path(),
                                          {SYS_read}, "/rules.lst", EIO);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ListOneFile(dir);
    const std::string report = ExpectErrorReport(c.run(dir));
    EXPECT_NE(report.find("'" + dir / "rules.lst" + "': Input/output error"), std::string::npos)
        << report;
    EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
    EXPECT_FALSE(WasRewritten(dir / "a.txt"));
  }
}

// A temporary file that cannot be locked is an error, and is removed; the file keeps its content.
TEST(BatchFaults, TemporaryFileThatCannotBeLockedIsAnError) {
  TempDir dir;
  ListOneFile(dir);
  const std::string report = ExpectErrorReport(RunWithFailingCallsOnFile(
      TextmasonExecutable(), ListArguments(dir), dir.Path(), {SYS_flock},
      "/.textmason-new.a.txt", EIO));
  EXPECT_NE(report.find("'" + dir / "a.txt" + "': Input/output error"), std::string::npos)
      << report;
  EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
  EXPECT_FALSE(WasRewritten(dir / "a.txt"));
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// A file whose lock another program holds is skipped without a word; a lock that cannot be had
// for another reason (no lock records left, an I/O error) is an error of the run.
TEST(BatchFaults, FileThatCannotBeLockedIsSkippedOnlyWhenAnotherHoldsTheLock) {
  const struct {
    int error;
    bool skipped;
  } cases[] = {{EWOULDBLOCK, true}, {ENOLCK, false}, {EIO, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    TempDir dir;
    ListOneFile(dir);
    const RunResult result = RunWithFailingCallsOnFile(
        TextmasonExecutable(), ListArguments(dir), dir.Path(), {SYS_flock}, "/a.txt", c.error);
    if (c.skipped) {
      ExpectSilentSuccess(result);
    } else {
      const std::string report = ExpectErrorReport(result);
      EXPECT_NE(report.find("'" + dir / "a.txt" + "': " + std::strerror(c.error)),
                std::string::npos)
          << report;
    }
    EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
    EXPECT_FALSE(WasRewritten(dir / "a.txt"));
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

// --- Many files ----------------------------------------------------------------------------------

// The write of a file in the middle of a run fails (it grows past the file-size limit) while the
// files before it wait in their group: they are corrected, it and the files after it are not;
// the failing file is in the first group, or in a later one after several groups were put in
// place. The run starts with the usual limit of 1024 open files, which holds fewer files than a
// full group needs.
TEST(BatchFaults, FailedWriteInTheMiddleOfManyFiles) {
  struct Case {
    int files;
    int failing;  // the position of the file that cannot be written
  };
  for (const Case& c : {Case{300, 150}, Case{1500, 1400}}) {
    SCOPED_TRACE(c.files);
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < c.files; ++i) names.push_back("f" + std::to_string(i) + ".txt");
    names.insert(names.begin() + c.failing, "big.txt");
    std::string fileList;
    for (const std::string& name : names) {
      WriteFile(dir / name, name == "big.txt" ? std::string(3000, 'a') : "a b");
      MakeOld(dir / name);
      fileList += name + "\n";
    }
    WriteFile(dir / "files.txt", fileList);
    WriteFile(dir / "rules.lst", ListFile(Item("a", "aaaaaaaaaa")));
    const std::string report = ExpectErrorReport(RunBatch(dir, "ulimit -S -n 1024; ulimit -f 8;"));
    EXPECT_NE(report.find(dir / "big.txt"), std::string::npos) << report;
    for (size_t i = 0; i < names.size(); ++i) {
      const bool before = i < static_cast<size_t>(c.failing);
      if (names[i] != "big.txt") {
        EXPECT_EQ(ReadFile(dir / names[i]), before ? "aaaaaaaaaa b" : "a b") << names[i];
      }
      EXPECT_EQ(WasRewritten(dir / names[i]), before) << names[i];
    }
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

// A signal while a group of files waits for its flush: every file is still locked, and the signal
// removes every temporary file; no file has changed.
TEST(BatchFaults, SignalWhileAGroupWaitsRemovesEveryTemporaryFile) {
  TempDir dir;
  if (InMemory(dir)) GTEST_SKIP() << "files in memory are not flushed: no call to stop at";
  std::string fileList;
  for (int i = 0; i < 20; ++i) {
    const std::string name = std::to_string(i) + ".txt";
    WriteFile(dir / name, "abc");
    MakeOld(dir / name);
    fileList += name + "\n";
  }
  WriteFile(dir / "files.txt", fileList);
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  int locked = 0;
  bool taken = false;
  bool stopped = false;
  const RunResult result = RunStoppedAtCall(
      TextmasonExecutable(), ListArguments(dir), dir.Path(), {SYS_fdatasync},
      [&](StoppedProgram& program) {
        for (int i = 0; i < 20; ++i) {
          const int fd = open((dir / (std::to_string(i) + ".txt")).c_str(), O_RDONLY | O_CLOEXEC);
          if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) ++locked;
          close(fd);
        }
        taken = program.Signal(SIGTERM);
      },
      &stopped);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(taken);
  EXPECT_EQ(result.signal, SIGTERM) << result.err;
  EXPECT_EQ(locked, 20);
  for (int i = 0; i < 20; ++i) {
    const std::string path = dir / (std::to_string(i) + ".txt");
    EXPECT_EQ(ReadFile(path), "abc") << i;
    EXPECT_FALSE(WasRewritten(path)) << i;
  }
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// A signal while many files are corrected at once: held at a rename that puts a file in place
// (which the signal waits for) or while a thread of the run carries a file's attributes over to
// its new content. The program ends with the signal; every file holds its old or its new content,
// the new ones come first in list order, and no temporary file is left.
TEST(BatchFaults, SignalDuringARunOfManyFilesLeavesEachOldOrNew) {
  const struct {
    long call;
    int signal;
  } cases[] = {{SYS_renameat, SIGTERM}, {SYS_flistxattr, SIGINT}, {SYS_flistxattr, SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.call) + ", signal " + std::to_string(c.signal));
    TempDir dir;
    std::string fileList;
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
      names.push_back(std::to_string(i) + ".txt");
      WriteFile(dir / names.back(), i % 10 == 0 ? Repeat("abc", 200000) : "abc");
      fileList += names.back() + "\n";
    }
    WriteFile(dir / "files.txt", fileList);
    WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
    bool taken = false;
    bool stopped = false;
    const RunResult result = RunStoppedAtCall(
        TextmasonExecutable(), ListArguments(dir), dir.Path(), {c.call},
        [&](StoppedProgram& program) { taken = program.Signal(c.signal); }, &stopped);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(taken);
    EXPECT_EQ(result.signal, c.signal) << result.err;
    size_t corrected = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string content = ReadFile(dir / names[i]);
      const bool isNew = content.starts_with("aBc");
      EXPECT_TRUE(isNew || content.starts_with("abc")) << names[i];
      if (isNew && i == corrected) ++corrected;
      EXPECT_EQ(isNew, i < corrected) << names[i] << " out of list order";
    }
    EXPECT_LT(corrected, names.size());
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

// With few descriptors to spare a group holds fewer files, and a run may change more folders than
// it can keep open.
TEST(BatchFaults, FewDescriptors) {
  TempDir dir;
  std::vector<std::string> names;
  std::string fileList;
  for (int i = 0; i < 100; ++i) {
    names.push_back(std::to_string(i % 50) + "/" + std::to_string(i) + ".txt");
    mkdir((dir / std::to_string(i % 50)).c_str(), 0755);
    WriteFile(dir / names.back(), "abc");
    fileList += names.back() + "\n";
  }
  WriteFile(dir / "files.txt", fileList);
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  ExpectSilentSuccess(RunBatch(dir, "ulimit -n 40;"));
  for (const std::string& name : names) EXPECT_EQ(ReadFile(dir / name), "aBc") << name;
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

// --- The report ----------------------------------------------------------------------------------

TEST(BatchFaults, ControlCharactersOfAnErrorAreEscapedSoThatTheReportIsOneLine) {
  const struct {
    const char* value;     // as the list holds it
    const char* reported;  // as the report shows it
  } cases[] = {
      {"ye\ns", "ye\\ns"},
      {"ye&#13;s", "ye\\rs"},
      {"\tyes", "\\tyes"},
      {"y\n\n\"es", "y\\n\\n\"es"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    TempDir dir;
    WriteFile(dir / "a.txt", "abc");
    WriteFile(dir / "files.txt", "a.txt\n");
    WriteFile(dir / "rules.lst", ListFile(Item("b", "B"), c.value));
    const RunResult result = RunBatch(dir);
    ExpectErrorReport(result);
    EXPECT_EQ(result.err,
              "textmason: '" + std::string(c.reported) + "' is not a valid boolean value\n");
    EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
  }
}

}  // namespace
}  // namespace textmason::test
