// The folder of the windows' own files: beside the program when the user may write there, else
// the user's configuration folder.

#include "platform/UserFiles.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

// Used as the user id and as the group id alike.
constexpr uid_t kNobody = 65534;

// UserFilesFolder(programFolder) as the unprivileged user "nobody" sees it, with the environment
// variables given (an empty optional unsets one). Runs in a child process that drops root.
std::string UserFilesFolderOfNobody(const std::string& programFolder,
                                    const std::map<std::string, std::optional<std::string>>& env) {
  // The child has its own copy of the memory, so the folder it finds comes back to the parent
  // through this pipe.
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(channel[0]);
    // Set in the child only; the environment of the test program stays as it is.
    for (const auto& [name, value] : env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // The user id goes last: once it is dropped, the process may no longer change its groups. The
    // child leaves by _exit, which skips the exit handlers and the output buffers copied from the
    // parent.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const std::string folder = UserFilesFolder(programFolder);
    const bool written =
        write(channel[1], folder.data(), folder.size()) == static_cast<ssize_t>(folder.size());
    _exit(written ? 0 : 3);
  }
  // The parent must close its copy of the writing end. While one is open, the read below never
  // meets the end of the data and would wait for ever.
  close(channel[1]);
  std::string folder;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) folder.append(buffer, n);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Status 2 means that root could not be dropped, 3 that the answer was not written whole; death
  // by a signal is refused too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("child failed");
  return folder;
}

// A folder that nobody may enter (and, when it owns it, write).
void OpenTo(const std::string& folder, bool owned) {
  // Mode 0755 lets others enter and read but leaves writing to the owner, so the owner decides
  // whether nobody can write here.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  if (owned) {
    ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  }
}

TEST(UserFiles, AFolderTheUserMayWriteKeepsTheFilesBesideTheProgram) {
  TempDir program;
  TempDir config;
  // Points to an empty folder, where anything made by mistake would show in the list checked
  // below.
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1), 0);
  EXPECT_EQ(UserFilesFolder(program.Path()), program.Path());
  // The variable belongs to the whole process and would otherwise reach the tests that run after
  // this one.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(config.List(), std::vector<std::string>{}) << "no configuration folder is made";
}

TEST(UserFiles, AnInstalledProgramKeepsThemInTheUsersConfigurationFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  TempDir root;
  // The folder above the others must be open as well, or nobody could not reach any of them.
  OpenTo(root.Path(), false);
  for (const char* folder : {"program", "writable", "home", "config", "closed"})
    ASSERT_EQ(mkdir((root / folder).c_str(), 0755), 0);
  OpenTo(root / "writable", true);
  OpenTo(root / "home", true);
  OpenTo(root / "config", true);
  const std::string program = root / "program/";  // root's: nobody cannot write it
  const std::string home = root / "home";
  const std::string config = root / "config";
  const struct {
    const char* name;
    std::string programFolder;
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
    std::string expected;
  } cases[] = {
      {"portable copy", root / "writable/", config, home, root / "writable/"},
      {"configuration folder", program, config, home, config + "/textmason/"},
      {"its folders made", program, config + "/a/b", home, config + "/a/b/textmason/"},
      {"by default in the home folder", program, std::nullopt, home, home + "/.config/textmason/"},
      {"an empty variable is unset", program, "", home, home + "/.config/textmason/"},
      {"a relative one is ignored", program, "relative", home, home + "/.config/textmason/"},
      {"one that cannot be made: beside the program after all", program, root / "closed/x", home,
       program},
  };
  // The cases share one tree and run in order. The fourth makes ".config/textmason" in the home
  // folder, and the two after it find it there already.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string chosen = UserFilesFolderOfNobody(
        c.programFolder, {{"XDG_CONFIG_HOME", c.xdgConfigHome}, {"HOME", c.home}});
    EXPECT_EQ(chosen, c.expected);
    // Where the program's folder is the answer there is no new folder to check. Otherwise it must
    // exist, belong to nobody and have exactly mode 0700.
    if (c.expected != c.programFolder) {
      const struct stat made = StatOf(c.expected);
      EXPECT_TRUE(S_ISDIR(made.st_mode));
      EXPECT_EQ(made.st_uid, kNobody);
      EXPECT_EQ(made.st_mode & 07777, 0700u) << "the user's alone";
    }
  }
  // Even the case that falls back to this folder leaves nothing in it.
  EXPECT_EQ(ListFolder(program), std::vector<std::string>{});
}

}  // namespace
}  // namespace textmason::test
