#include "ui/Windows.h"

#include <QApplication>

#include <cstdio>

#include "platform/UserFiles.h"
#include "ui/Prompts.h"
#include "ui/QtText.h"
#include "ui/MainWindow.h"

namespace textmason {

int RunMainWindow(Prompts& prompts, const std::string& programFolder) {
  MainWindow form(prompts, programFolder);
  try {
    form.PrepareMainWindow();
  } catch (const std::exception& error) {
    prompts.ErrorBox(&form, ErrorText(error.what()));
    std::fprintf(stderr, "textmason: %s\n", error.what());
    return 1;
  }
  form.show();
  return QApplication::exec();
}

int RunWindows(int argc, char** argv, const std::string& programFolder) {
  // Chosen (and made) before Qt starts, so that the folder is there once the windows are.
  const std::string filesFolder = UserFilesFolder(programFolder);
  QApplication application(argc, argv);
  DialogPrompts prompts;
  return RunMainWindow(prompts, filesFolder);
}

}  // namespace textmason
