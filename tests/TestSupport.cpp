/*
 * Sets up and inspects files for tests, and runs programs with their output captured in a TempDir
 * that lies apart from the working folder. RunCommand goes through a shell and blocks until it
 * ends; BackgroundProcess forks directly, and the test then polls Running() or calls Stop(). Both
 * read the captured output back with ReadFile once the program has ended. MakeOld has to come
 * before WasRewritten, which compares against the same fixed time. ListFile wraps the XML that
 * Item produces into a complete replace list.
 */
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Folder.h"
#include "storage/XmlDocument.h"

namespace textmason::test {
namespace fs = std::filesystem;

namespace {

// An edited document that had to be written by serialisation instead of spliced into its source
// is a fault of the splice: whichever test reaches it fails, saying why.
const bool kSpliceFallbacksFail = [] {
  // Registered during static initialisation, so it is in place before the first test runs.
  // ADD_FAILURE is not fatal: the test goes on after the report.
  XmlDocument::SetSpliceFallbackObserver([](const std::string& reason) {
    ADD_FAILURE() << "an edited XML document was serialised instead of spliced: " << reason;
  });
  return true;
}();

}  // namespace

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = (fs::path(parent) / "textmason-test-XXXXXX").string();
  // mkdtemp overwrites the six X in the string itself, so path_ can only be taken from it
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // The slash lets operator/ join a name by plain concatenation.
  path_ = pattern + "/";
}

bool InMemory(const TempDir& dir) { return !Folder::Open(dir.Path())->OnDisk(); }

TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write bits that a test took away, so that everything can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Runs before the iterator advances, because only then is a folder opened to descend into it.
    // Symbolic links are left out since fs::permissions follows them and would change a target
    // that may lie outside the folder.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::List() const { return ListFolder(path_); }

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory iteration has no defined order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

struct stat StatOf(const std::string& path) {
  // Zeroed, so that after a failed lstat the caller gets zeros rather than indeterminate values.
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

std::vector<std::string> LeftoverFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // rfind with position 0 tests for a prefix only: a name with ".textmason-" further in does not
    // match.
    if (entry.path().filename().string().rfind(".textmason-", 0) == 0)
      found.push_back(entry.path());
  }
  return found;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  // Truncating keeps an existing file's inode, so its other hard links see the new bytes and its
  // owner stays.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // For an empty file this sets the fail bit of content, but str() still returns "", which is the
  // right result.
  content << in.rdbuf();
  return content.str();
}

std::string Escaped(std::string_view bytes) {
  std::ostringstream out;
  for (char c : bytes) {
    // Without the cast a signed char such as 0xE9 would be negative and print as ffffffe9 instead
    // of e9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out << c;
    } else {
      out << "\\x" << std::hex << int{byte} << std::dec;
    }
  }
  return out.str();
}

namespace {

constexpr time_t kOldTime = 978307200;  // 2001-01-01, long before any run of a test

}  // namespace

void MakeOld(const std::string& path) {
  const struct timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("cannot set the time of " + path);
}

bool WasRewritten(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  // Nanoseconds count too, so a time within the same second as kOldTime still shows as a rewrite.
  // A file not prepared by MakeOld normally reports true.
  return info.st_mtim.tv_sec != kOldTime || info.st_mtim.tv_nsec != 0;
}

namespace {

// Nothing is special to the shell inside single quotes except the quote itself, which is closed,
// escaped and reopened: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Escapes for element text only; quotation marks stay as they are, so the result does not suit
// attribute values.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

RunResult RunCommand(const std::string& executable, const std::vector<std::string>& arguments,
              const std::string& workingDirectory, const std::string& shellPrefix) {
  TempDir capture;
  // The prefix is deliberately unquoted: it is shell code, either a wrapper command or statements
  // ending in ";".
  std::string command = "cd " + ShellQuote(workingDirectory) + " && " + shellPrefix + " " +
                        ShellQuote(executable);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  command += " >" + ShellQuote(capture / "out") + " 2>" + ShellQuote(capture / "err") + " </dev/null";
  const int status = std::system(command.c_str());
  RunResult result;
  if (status != -1 && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  result.out = ReadFile(capture / "out");
  result.err = ReadFile(capture / "err");
  return result;
}

// Both arguments go in unescaped, so a test can pass markup or a character reference such as
// "&#13;". Nothing is converted to the declared encoding; callers supply bytes of that code page.
std::string ListFile(std::string_view items, std::string_view ignoreCase) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<List xml:space=\"preserve\">"
         "<IgnoreCase>" + std::string(ignoreCase) + "</IgnoreCase><ReplaceIfContains/>"
         "<ReplaceIfAbsent/><DontReplaceIfContains/><DontReplaceIfAbsent/>" + std::string(items) +
         "</List>";
}

std::string Item(std::string_view find, std::string_view replace, bool checked,
                 std::string_view xpath) {
  return "<Item><Find>" + XmlEscape(find) + "</Find><Replace>" + XmlEscape(replace) +
         "</Replace><Checked>" + (checked ? "1" : "0") + "</Checked><xPath>" + XmlEscape(xpath) +
         "</xPath></Item>";
}

// The source is only about 265 KB, yet 20000 references to 204800 characters expand to
// 4,096,000,000.
std::string EntityBomb() {
  std::string bomb = "<!DOCTYPE r [<!ENTITY e \"" + std::string(200 * 1024, 'x') + "\">]><r>";
  for (int i = 0; i < 20000; ++i) bomb += "&e;";
  return bomb + "</r>";
}

BackgroundProcess::BackgroundProcess(const std::string& executable,
                                     const std::vector<std::string>& arguments,
                                     const std::string& workingDirectory,
                                     const std::vector<std::string>& environment) {
  // Everything the child needs is prepared here: between fork and exec it may only make system
  // calls (the test program has threads).
  std::vector<std::string> variables = environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    // The "=" is part of the comparison so that an entry "PATHS=x" does not displace the inherited
    // PATH.
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    if (!replaced) variables.push_back(variable);
  }
  std::vector<char*> envp;
  // Pointers are taken only once the vector is complete, since growing it could move the strings
  // and leave them dangling.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> argumentCopies = {executable};
  argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argumentCopies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string out = capture_ / "out";
  const std::string err = capture_ / "err";

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || outFd < 0 || errFd < 0 || dup2(in, 0) < 0 || dup2(outFd, 1) < 0 ||
        dup2(errFd, 2) < 0 || chdir(workingDirectory.c_str()) != 0)
      _exit(126);
    execve(executable.c_str(), argv.data(), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and stdio buffers inherited from
    // the test program. Status 127 means the program could not be started, 126 that its setup
    // failed.
    _exit(127);
  }
}

BackgroundProcess::~BackgroundProcess() {
  // pid_ is -1 once the child is reaped, and kill(-1) would signal every process it may reach.
  // This body runs before capture_ is destroyed, so the child is dead when its output folder goes.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool BackgroundProcess::Running() {
  if (pid_ <= 0) return false;
  const pid_t ended = waitpid(pid_, &waitStatus_, WNOHANG);
  if (ended == 0) return true;
  if (ended < 0) waitStatus_ = -1;  // not a normal exit
  // Once reaped, the number can be given to another process, so it must not be signalled again.
  // The status stays in waitStatus_ for a later Stop().
  pid_ = -1;
  return false;
}

RunResult BackgroundProcess::Stop() {
  if (Running()) {
    kill(pid_, SIGTERM);
    // Waits up to about 5 seconds (100 times 50 ms). Running() reaps the child and clears pid_ as
    // soon as it ends, so a positive pid_ afterwards means it is still there.
    for (int i = 0; i < 100 && Running(); ++i) usleep(50 * 1000);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &waitStatus_, 0);
      pid_ = -1;
    }
  }
  RunResult result;
  // A program that handles SIGTERM and exits with 0 gives 0 here; one ended by the signal leaves
  // the default -1.
  if (WIFEXITED(waitStatus_)) result.exitStatus = WEXITSTATUS(waitStatus_);
  result.out = ReadFile(capture_ / "out");
  result.err = ReadFile(capture_ / "err");
  return result;
}

}  // namespace textmason::test
