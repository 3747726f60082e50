// The install: the build installed into a temporary prefix, or staged under DESTDIR, lays out a
// desktop program whose files the desktop's tools accept, and the installed program runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/app/BatchTestSupport.h"

namespace textmason::test {
namespace {

namespace fs = std::filesystem;

// Each size names an icon folder and is also the width and height its PNG must have: 48 stands for
// 48x48.
const std::vector<int> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};
const std::string kAppId = "org.example.textmason";

// The build folder: the programs are built at its top.
std::string BuildFolder() { return fs::path(TextmasonExecutable()).parent_path(); }

// Every file the install lays out, relative to the prefix.
std::vector<std::string> InstalledFiles() {
  // No path starts with a slash: the install test appends them directly to a root that ends in
  // one.
  std::vector<std::string> files = {
      "bin/textmason",
      "libexec/textmason/textmason-windows",
      "share/applications/" + kAppId + ".desktop",
      "share/metainfo/" + kAppId + ".metainfo.xml",
      "share/icons/hicolor/scalable/apps/" + kAppId + ".svg",
      "share/man/man1/textmason.1",
      "share/textmason/en/Strings.xml",
      "share/doc/textmason/README.md",
      "share/doc/textmason/LICENSE",
      "share/doc/textmason/copyright",
  };
  for (int size : kIconSizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    files.push_back("share/icons/hicolor/" + folder + "/apps/" + kAppId + ".png");
  }
  return files;
}

// The width and height a PNG file's header gives.
std::pair<int, int> PngSize(const std::string& path) {
  const std::string png = ReadFile(path);
  // Reads four bytes, highest first: 0, 0, 1, 0 give 256. The cast matters from 128 up, where a
  // signed char would be negative. A file cut short ends the loop early instead of reading past
  // its end.
  const auto number = [&png](size_t at) {
    int value = 0;
    for (size_t i = at; i < at + 4 && i < png.size(); ++i)
      value = value * 256 + static_cast<unsigned char>(png[i]);
    return value;
  };
  // Byte 0 of the signature is not a letter, so the name starts at 1. An empty file makes substr
  // throw, which fails the test.
  EXPECT_EQ(png.substr(1, 3), "PNG") << path;
  // The signature takes 8 bytes, the first chunk's length and type 4 each, so the width is at 16
  // and the height at 20.
  return {number(16), number(20)};
}

// Only the exit status counts here; the output just explains a failure. Callers that demand
// silence check the output themselves.
void ExpectClean(const RunResult& result, const std::string& what) {
  EXPECT_EQ(result.exitStatus, 0) << what << "\n" << result.out << result.err;
}

TEST(Install, LaysOutADesktopProgramUnderAnyPrefixOrDestdir) {
  TempDir prefix;
  TempDir stage;
  ExpectClean(RunCommand("cmake", {"--install", BuildFolder(), "--prefix", prefix.Path()}),
              "install into a prefix");
  // CMake puts DESTDIR before the prefix, so the files land in the stage's usr folder and the
  // system's own /usr stays untouched.
  ExpectClean(RunCommand("cmake", {"--install", BuildFolder(), "--prefix", "/usr"}, "/",
                         "DESTDIR=" + stage.Path()),
              "staged install");
  EXPECT_EQ(stage.List(), std::vector<std::string>{"usr"}) << "nothing outside the prefix";
  for (const std::string& root : {prefix.Path(), stage / "usr/"}) {
    SCOPED_TRACE(root);
    for (const std::string& file : InstalledFiles())
      EXPECT_TRUE(fs::is_regular_file(root + file)) << file;
  }
  // The permissions must be equal, not just include execution: a group-writable program fails as
  // well.
  for (const char* program : {"bin/textmason", "libexec/textmason/textmason-windows"})
    EXPECT_TRUE(fs::status(prefix / program).permissions() == fs::perms(0755)) << program;
  for (int size : kIconSizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(PngSize(prefix / ("share/icons/hicolor/" + folder + "/apps/" + kAppId + ".png")),
              std::make_pair(size, size));
  }

  // What the desktop's and the distribution's tools say of the installed files.
  const std::string desktopEntry = prefix / ("share/applications/" + kAppId + ".desktop");
  // Warnings can come with exit status 0, so the output must be empty too.
  const RunResult desktop = RunCommand("desktop-file-validate", {desktopEntry});
  ExpectClean(desktop, "desktop-file-validate");
  EXPECT_EQ(desktop.out + desktop.err, "");
  const std::string metainfo = prefix / ("share/metainfo/" + kAppId + ".metainfo.xml");
  ExpectClean(RunCommand("appstreamcli", {"validate", "--no-net", "--pedantic", metainfo}),
              "appstreamcli validate");
  // -ww turns on all warnings and -z drops the formatted page, which leaves only messages on the
  // error output.
  const RunResult manual =
      RunCommand("groff", {"-man", "-ww", "-z", prefix / "share/man/man1/textmason.1"});
  ExpectClean(manual, "groff");
  EXPECT_EQ(manual.err, "");
  // The heading must begin exactly 20 characters into the file, so text put before it fails the
  // check just as a missing heading does.
  EXPECT_EQ(ReadFile(prefix / "share/doc/textmason/LICENSE").find("GNU GENERAL PUBLIC LICENSE"),
            20u);
}

TEST(Install, TheInstalledProgramRunsBatchesAndStartsItsWindows) {
  TempDir prefix;
  ExpectClean(RunCommand("cmake", {"--install", BuildFolder(), "--prefix", prefix.Path()}),
              "install");
  TempDir dir;
  WriteFile(dir / "a.txt", "abc");
  WriteFile(dir / "files.txt", dir / "a.txt");
  WriteFile(dir / "rules.lst", ListFile(Item("b", "B")));
  ExpectSilentSuccess(
      RunCommand(prefix / "bin/textmason", {dir / "files.txt", dir / "rules.lst"}, dir.Path()));
  EXPECT_EQ(ReadFile(dir / "a.txt"), "aBc");

  TempDir runtime;
  BackgroundProcess program(prefix / "bin/textmason", {}, dir.Path(),
                            {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.Path(),
                             "XDG_CONFIG_HOME=" + dir.Path()});
  // The link exists only while the process does, so it is read before Stop. The error code keeps a
  // failed read from throwing: the path stays empty and the last check fails.
  const std::string exe = "/proc/" + std::to_string(program.Pid()) + "/exe";
  const bool started = WaitUntilTheWindowsStart(program);
  std::error_code error;
  const fs::path running = fs::read_symlink(exe, error);
  const RunResult result = program.Stop();
  EXPECT_TRUE(started) << result.err;
  // The whole path is compared, so starting the build folder's windows program instead of the
  // installed one would fail.
  EXPECT_EQ(running, fs::path(prefix / "libexec/textmason/textmason-windows"));
}

}  // namespace
}  // namespace textmason::test
