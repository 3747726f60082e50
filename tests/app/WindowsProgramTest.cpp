// The hand-over to the windows program: every start of textmason but a batch run becomes the
// windows program, in the same process.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/app/BatchTestSupport.h"

namespace textmason::test {
namespace {

namespace fs = std::filesystem;

std::string WindowsExecutable() {
  return fs::path(TextmasonExecutable()).replace_filename("textmason-windows");
}

// Waits for a program that ends by itself, and returns what it printed.
RunResult WaitForTheEnd(BackgroundProcess& program) {
  for (int i = 0; i < 600 && program.Running(); ++i) usleep(50 * 1000);
  return program.Stop();
}

TEST(WindowsProgram, OtherNumbersOfArgumentsStartTheWindowsAndCorrectNothing) {
  TempDir dir;
  TempDir bin;
  TempDir runtime;  // Qt's runtime folder: without one it prints a warning
  WriteFile(dir / "a.txt", "abc");
  MakeOld(dir / "a.txt");
  WriteFile(dir / "files.txt", dir / "a.txt");
  WriteFile(dir / "rules.lst", ListFile(Item("a", "X")));
  // The two programs in a folder of their own: the windows need nothing else from the build.
  fs::copy_file(TextmasonExecutable(), bin / "textmason");
  fs::copy_file(WindowsExecutable(), bin / "textmason-windows");
  const struct {
    const char* name;
    std::string executable;
    std::vector<std::string> arguments;
  } cases[] = {
      {"no arguments", TextmasonExecutable(), {}},
      {"one argument", TextmasonExecutable(), {dir / "files.txt"}},
      {"three arguments",
       TextmasonExecutable(),
       {dir / "files.txt", dir / "rules.lst", dir / "rules.lst"}},
      {"copied, no arguments", bin / "textmason", {}},
      {"copied, one argument", bin / "textmason", {"files.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackgroundProcess program(c.executable, c.arguments, dir.Path(),
                              {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.Path()});
    const std::string process = "/proc/" + std::to_string(program.Pid()) + "/";
    const bool started = WaitUntilTheWindowsStart(program);
    usleep(500 * 1000);  // still running a while later: it did not crash or end
    const bool stillRunning = program.Running();
    // The process the test started is now the windows program, loaded from its file like any
    // program, with nothing mapped from an in-memory file.
    std::error_code error;
    const fs::path running = fs::read_symlink(process + "exe", error);
    std::string mapped;
    if (stillRunning) mapped = ReadFile(process + "maps");
    const RunResult result = program.Stop();
    EXPECT_TRUE(started) << result.err;
    EXPECT_TRUE(stillRunning) << result.err;
    EXPECT_EQ(running.filename(), "textmason-windows");
    EXPECT_EQ(mapped.find("memfd:"), std::string::npos) << mapped;
    EXPECT_EQ(result.exitStatus, -1) << "ended by the test's signal, not by itself";
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
    EXPECT_FALSE(WasRewritten(dir / "a.txt"));
  }
}

// Where the window keeps its own files, as the unprivileged user "nobody" starts the program: made
// on the first start in the user's configuration folder when the program's folder is not the
// user's to write, kept beside the program when it is.
TEST(WindowsProgram, InstalledTheWindowsKeepTheirFilesInTheUsersConfigurationFolder) {
  constexpr uid_t kNobody = 65534;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  for (const bool programFolderIsNobodys : {false, true}) {
    SCOPED_TRACE(programFolderIsNobodys ? "portable copy" : "installed");
    TempDir bin;
    TempDir config;
    TempDir runtime;
    fs::copy_file(TextmasonExecutable(), bin / "textmason");
    fs::copy_file(WindowsExecutable(), bin / "textmason-windows");
    ASSERT_EQ(chmod(bin.Path().c_str(), 0755), 0);
    for (const std::string& folder : {config.Path(), runtime.Path()})
      ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    if (programFolderIsNobodys) {
      ASSERT_EQ(chown(bin.Path().c_str(), kNobody, kNobody), 0);
    }

    BackgroundProcess program(
        "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", bin / "textmason"},
        "/",
        {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.Path(),
         "XDG_CONFIG_HOME=" + config.Path(), "HOME=" + config.Path()});
    const bool started = WaitUntilTheWindowsStart(program);
    const RunResult result = program.Stop();
    ASSERT_TRUE(started) << result.err;
    EXPECT_EQ(config.List(), programFolderIsNobodys ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"textmason"});
  }
}

// A script in the place of the windows program records its process, its arguments and its
// working folder: textmason must become it with the folder of textmason and the user's arguments,
// from beside itself or from the installed layout.
TEST(WindowsProgram, HandsOverItsFolderAndArgumentsInTheSameProcess) {
  const struct {
    const char* name;
    const char* programFolder;  // where textmason is, in a temporary folder
    const char* windowsFolder;  // where the windows program is
  } cases[] = {
      {"beside", "", ""},
      {"installed", "bin/", "libexec/textmason/"},
      {"both: the one beside wins", "bin/", "bin/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    TempDir work;
    fs::create_directories(root / c.programFolder);
    fs::create_directories(root / c.windowsFolder);
    fs::copy_file(TextmasonExecutable(), root / c.programFolder + "textmason");
    const std::string record = work / "record";
    const std::string windows = root / c.windowsFolder + "textmason-windows";
    WriteFile(windows, "#!/bin/sh\nprintf '%s\\n' \"$$\" \"$PWD\" \"$@\" >" + record + "\n");
    ASSERT_EQ(chmod(windows.c_str(), 0755), 0);

    BackgroundProcess program(root / c.programFolder + "textmason", {"-style", "two words", "a\nb"},
                              work.Path());
    const pid_t pid = program.Pid();
    const RunResult result = WaitForTheEnd(program);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string cwd = fs::path(work.Path()).parent_path();
    EXPECT_EQ(ReadFile(record), std::to_string(pid) + "\n" + cwd + "\n--program-folder=" +
                                    (root / c.programFolder) + "\n-style\ntwo words\na\nb\n");
  }
}

TEST(WindowsProgram, MissingOrBrokenWindowsProgramIsReported) {
  TempDir bin;
  fs::copy_file(TextmasonExecutable(), bin / "textmason");
  const RunResult missing = RunCommand(bin / "textmason", {});
  EXPECT_EQ(missing.err, "textmason: cannot find the windows program 'textmason-windows' in '" +
                             bin.Path() + "' or '" + bin.Path() + "../libexec/textmason/'\n");
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.out, "");

  WriteFile(bin / "textmason-windows", "not a program");  // and not executable
  const RunResult broken = RunCommand(bin / "textmason", {"one"});
  EXPECT_EQ(broken.err, "textmason: cannot start the windows program '" + bin.Path() +
                            "textmason-windows': Permission denied\n");
  EXPECT_EQ(broken.exitStatus, 1);
}

}  // namespace
}  // namespace textmason::test
