#include "platform/UserFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Paths.h"

namespace textmason {

namespace {

// A variable's value when it is an absolute path; relative ones are to be ignored.
std::string AbsolutePathFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && IsAbsolutePath(value) ? value : "";
}

// $XDG_CONFIG_HOME, by default .config in the home folder ("" when there is no home folder).
std::string ConfigurationHome() {
  std::string folder = AbsolutePathFromEnvironment("XDG_CONFIG_HOME");
  if (!folder.empty()) return folder;
  std::string home = AbsolutePathFromEnvironment("HOME");
  if (home.empty()) {
    const passwd* user = getpwuid(getuid());
    if (user == nullptr || user->pw_dir == nullptr || !IsAbsolutePath(user->pw_dir)) return {};
    home = user->pw_dir;
  }
  return home + "/.config";
}

// Makes `folder` and the folders above it that are missing, readable by their owner only.
bool MakeFolders(const std::string& folder) {
  for (size_t end = folder.find('/', 1); end != std::string::npos;
       end = folder.find('/', end + 1)) {
    if (mkdir(folder.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string UserFilesFolder(const std::string& programFolder) {
  // The effective user decides, as it does when the files are written.
  if (faccessat(AT_FDCWD, programFolder.c_str(), W_OK, AT_EACCESS) == 0) return programFolder;
  const std::string home = ConfigurationHome();
  if (home.empty()) return programFolder;
  const std::string folder = home + "/textmason/";
  return MakeFolders(folder) ? folder : programFolder;
}

}  // namespace textmason
