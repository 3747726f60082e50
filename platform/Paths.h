#pragma once
// Path rules of the program. Paths are the operating system's bytes, never converted.

#include <string>
#include <string_view>

namespace textmason {

// True when `path` is absolute: on Windows when its second character is a colon, elsewhere when
// it begins with "/".
bool IsAbsolutePath(std::string_view path);

// An absolute path is used unchanged; any other gets `folder` put in front, byte for byte, with
// no further normalisation. The working directory plays no part.
std::string ResolvePath(std::string_view path, std::string_view folder);

// The folder part of a path, up to and including its last separator ("" when it has none).
std::string FolderOf(std::string_view path);

// The full path of the running executable ("" when the system cannot tell).
std::string ExecutablePath();

// The folder of the running executable, ending in the separator. The program's own files
// (Default.lst, Settings.xml, Strings.xml) live there, and relative command-line paths are taken
// from it.
const std::string& ProgramFolder();

// True when `path` names an existing regular file (symbolic links followed).
bool IsExistingFile(const std::string& path);

}  // namespace textmason
