// The program's own small files (its replace list, settings and language file) written whole: by a
// temporary file beside the file that a link names, put in place by a rename.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/FileIo.h"
#include "tests/SyscallControl.h"
#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t size = readlink(path.c_str(), target, sizeof target);
  return size < 0 ? std::string() : std::string(target, static_cast<size_t>(size));
}

// A link into a folder of the user's own files stays a link, and the file it names gets the new
// content; so does the last file of a chain of links, and a file that a link names before it
// exists.
TEST(WriteWholeFile, SymbolicLinkStaysALinkAndTheFileItNamesIsReplaced) {
  struct Link {
    std::string path;  // in the folder of the test
    std::string text;
  };
  const struct {
    const char* name;
    std::vector<Link> links;  // the first is written
    bool targetExists;
  } cases[] = {
      {"relative link", {{"program/Default.lst", "../mine/rules.lst"}}, true},
      {"chain of links",
       {{"program/Default.lst", "other.lst"}, {"program/other.lst", "../mine/rules.lst"}},
       true},
      {"link to no file yet", {{"program/Default.lst", "../mine/rules.lst"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "program").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "mine").c_str(), 0755), 0);
    const std::string target = dir / "mine/rules.lst";
    if (c.targetExists) {
      WriteFile(target, "old");
      ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    }
    for (const Link& link : c.links)
      ASSERT_EQ(symlink(link.text.c_str(), (dir / link.path).c_str()), 0);

    WriteWholeFile(dir / c.links.front().path, "new");
    for (const Link& link : c.links) EXPECT_EQ(LinkTarget(dir / link.path), link.text);
    EXPECT_EQ(ReadFile(target), "new");
    if (c.targetExists) {
      EXPECT_EQ(StatOf(target).st_mode & 07777, 0640u);
    }
    EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
  }
}

// A handled signal while the new content waits for its flush removes the temporary file; the file
// keeps its old content.
TEST(WriteWholeFile, SignalLeavesTheOldFileAndNothingBesideIt) {
  TempDir dir;
  WriteFile(dir / "Default.lst", "old");
  bool stopped = false;
  const RunResult result = RunStoppedAtCall(
      WRITE_WHOLE_FILE_EXECUTABLE, {dir / "Default.lst", "new"}, dir.Path(), {SYS_fsync},
      [](StoppedProgram& program) { EXPECT_TRUE(program.Signal(SIGTERM)); }, &stopped);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_EQ(ReadFile(dir / "Default.lst"), "old");
  EXPECT_EQ(LeftoverFiles(dir.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace textmason::test
