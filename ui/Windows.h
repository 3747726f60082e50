#pragma once

namespace textmason {

// The interactive program: the main window and its dialogs, until the main window is closed.
// Returns the exit status.
int RunWindows(int argc, char** argv);

}  // namespace textmason
