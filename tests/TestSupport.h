#pragma once
// Helpers shared by the tests: temporary folders, whole files, and the real executable.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace textmason::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  // A new folder in the system's folder for temporary files, or in `parent`.
  TempDir();
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }  // ends in "/"
  std::string operator/(std::string_view name) const { return path_ + std::string(name); }
  // Names in the folder, "." and ".." left out, sorted.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

// True when the folder lives in memory (tmpfs), where files are neither flushed nor kept waiting.
bool InMemory(const TempDir& dir);

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
// Bytes as they can be read in a test's message: printable ASCII as it is, others as "\xNN".
std::string Escaped(std::string_view bytes);

// Names in a folder, "." and ".." left out, sorted.
std::vector<std::string> ListFolder(const std::string& folder);
// The status of a path itself (a symbolic link is not followed); a failure fails the test.
struct stat StatOf(const std::string& path);
// Temporary files of a rewrite (".textmason-*") left anywhere below `folder`.
std::vector<std::string> LeftoverFiles(const std::string& folder);

// Sets a file's modification time to a fixed moment long ago, so that a rewrite shows: then
// WasRewritten() tells whether the file was written since.
void MakeOld(const std::string& path);
bool WasRewritten(const std::string& path);

struct RunResult {
  int exitStatus = -1;  // -1 when the process did not end normally
  int signal = 0;       // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// Runs `executable` with `arguments` in `workingDirectory`, after `shellPrefix` (such as
// "ulimit -f 8;") in a shell. Waits for it to end.
RunResult RunCommand(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::string& workingDirectory = "/",
                     const std::string& shellPrefix = "");

// The program under test, as built.
inline std::string TextmasonExecutable() { return TEXTMASON_EXECUTABLE; }

// A replace list file's text: `items` is the XML of the Item elements.
std::string ListFile(std::string_view items, std::string_view ignoreCase = "True");
// The XML of one Item element (texts in the code page, escaped here).
std::string Item(std::string_view find, std::string_view replace, bool checked = true,
                 std::string_view xpath = "");

// A well-formed XML document whose one entity, used many times, expands to gigabytes when its
// text is read: an XPath rule on it fails with an error.
std::string EntityBomb();

// A program started in the background, its standard output and error captured (standard input is
// /dev/null). Killed and reaped when destroyed if it is still running.
class BackgroundProcess {
 public:
  // `environment` entries ("NAME=value") are added to the test's own environment, replacing
  // variables of the same names.
  BackgroundProcess(const std::string& executable, const std::vector<std::string>& arguments,
                    const std::string& workingDirectory = "/",
                    const std::vector<std::string>& environment = {});
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // False once the process has ended (it is then reaped).
  bool Running();
  // Ends the process if it is still running (SIGTERM, SIGKILL if it has not ended after a few
  // seconds), reaps it and returns what it printed. exitStatus is -1 unless it exited by itself.
  RunResult Stop();

 private:
  TempDir capture_;
  pid_t pid_ = -1;
  int waitStatus_ = 0;
};

}  // namespace textmason::test
