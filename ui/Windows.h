#pragma once

#include <string>

namespace textmason {

class Prompts;

// The interactive program: the main window and its dialogs, until the main window is closed, for a
// program whose folder is `programFolder`; the window's own files are kept in the folder that
// UserFilesFolder chooses for it. Returns the exit status.
int RunWindows(int argc, char** argv, const std::string& programFolder);

// The main window's start and event loop in a running QApplication, with the program's files in
// `programFolder`. A replace list that cannot be read ends the start before the window shows:
// the error box, a line "textmason: <message>" on standard error and exit status 1.
int RunMainWindow(Prompts& prompts, const std::string& programFolder);

}  // namespace textmason
