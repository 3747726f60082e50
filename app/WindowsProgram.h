#pragma once
// The windows are a program of their own, textmason-windows, linked with Qt. The program the user
// starts, textmason, runs a batch run itself and hands any other start over to it, so that a batch
// run never loads Qt (that would cost every run some 20 ms).

#include <string_view>

namespace textmason {

// The first argument that textmason gives the windows program: what follows the "=" is the folder
// of textmason itself (ending in "/"), which is "the program's folder" to the windows too.
inline constexpr std::string_view kProgramFolderOption = "--program-folder=";

// Replaces this process with the windows program (same process, same standard streams), giving it
// `argv[0]`, the program folder and the other arguments of `argv`. The windows program is looked
// for beside the executable (a build folder, or both programs copied into a folder of their own),
// then in the install's folder for helper programs. Returns only when neither can be started: it
// then throws Error with the reason.
[[noreturn]] void HandOverToWindows(char** argv);

}  // namespace textmason
