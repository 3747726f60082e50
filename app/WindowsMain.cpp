// The windows program, which textmason hands every start but a batch run over to.

#include <QGuiApplication>

#include <cstdio>
#include <exception>
#include <string>

#include "app/WindowsProgram.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/SignalPolicy.h"
#include "ui/Windows.h"

int main(int argc, char** argv) {
  textmason::InstallRewriteSignalHandlers();
  // Started by textmason, the program folder is textmason's; started directly, it is this one's.
  std::string programFolder = textmason::ProgramFolder();
  const std::string_view option = textmason::kProgramFolderOption;
  if (argc >= 2 && std::string_view(argv[1]).starts_with(option)) {
    programFolder = argv[1] + option.size();
    for (int i = 1; i < argc; ++i) argv[i] = argv[i + 1];  // Qt sees the user's arguments only
    --argc;
  }
  // The desktop entry the windows belong to: a Wayland compositor finds their icon and name by it.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.textmason"));
  try {
    return textmason::RunWindows(argc, argv, programFolder);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "textmason: %s\n",
                 textmason::EscapeControlCharacters(error.what()).c_str());
    return 1;
  }
}
