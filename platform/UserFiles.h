#pragma once
// Where the windows keep their own files: Default.lst, Settings.xml and Strings.xml.

#include <string>

namespace textmason {

// The folder of the windows' own files, ending in "/". It is `programFolder` when the user may
// write there (a copy of the program in a folder of the user's: it carries its files with it);
// otherwise (an installed program) the user's configuration folder, $XDG_CONFIG_HOME/textmason or
// by default ~/.config/textmason, made here when missing. When that cannot be made either, it is
// `programFolder` all the same, and writing there will report why it fails.
std::string UserFilesFolder(const std::string& programFolder);

}  // namespace textmason
