#include "app/WindowsProgram.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Paths.h"

namespace textmason {

namespace {

constexpr const char* kWindowsProgramName = "textmason-windows";

// The windows program beside the executable, else the installed one ("" when neither is there).
std::string FindWindowsProgram() {
  for (const std::string& folder :
       {ProgramFolder(), ProgramFolder() + TEXTMASON_INSTALLED_WINDOWS_FOLDER}) {
    const std::string path = folder + kWindowsProgramName;
    if (IsExistingFile(path)) return path;
  }
  return {};
}

}  // namespace

void HandOverToWindows(char** argv) {
  const std::string windows = FindWindowsProgram();
  if (windows.empty()) {
    throw Error(std::string("cannot find the windows program '") + kWindowsProgramName + "' in '" +
                ProgramFolder() + "' or '" + ProgramFolder() + TEXTMASON_INSTALLED_WINDOWS_FOLDER +
                "'");
  }
  // argv[0] stays the user's: it names the application (Qt's application name, the window class).
  std::string programFolder = std::string(kProgramFolderOption) + ProgramFolder();
  std::vector<char*> arguments = {argv[0], programFolder.data()};
  for (char** argument = argv + 1; *argument != nullptr; ++argument) arguments.push_back(*argument);
  arguments.push_back(nullptr);
  execv(windows.c_str(), arguments.data());
  throw Error(SystemErrorMessage("cannot start the windows program", windows, errno));
}

}  // namespace textmason
