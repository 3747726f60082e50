#pragma once
// Replace list files (*.lst): XML in Windows-1251 whatever the system, root "List".

#include <string>
#include <string_view>

#include "storage/ReplaceList.h"

namespace textmason {

// Writes `list` to `path`, replacing any file there. Failures are not reported: the file keeps
// whatever it held.
void SaveReplaceList(const ReplaceList& list, const std::string& path);

// Replaces `list` by the content of the file at `path`. Returns false, leaving `list` unchanged,
// when no file exists there; a file that is not a well-formed list loads as a list without rules
// and with all conditions off. Throws Error when IgnoreCase holds no Boolean (the rules are then
// already removed) and XmlError when the file's entities expand beyond reason.
bool LoadReplaceList(ReplaceList& list, const std::string& path);

// A list file's Boolean: a decimal number (true when not zero) or "True"/"False" in any letter
// case. Throws Error "'<text>' is not a valid boolean value" for anything else.
bool ParseBoolean(std::string_view text);

}  // namespace textmason
