#pragma once
// Replace list files (*.lst): XML in Windows-1251 whatever the system, root "List".

#include <string>
#include <string_view>

#include "storage/ReplaceList.h"

namespace textmason {

// Writes `list` to `path`, replacing any file there. Throws Error, naming the file and the reason,
// when it cannot be written; the file then keeps whatever it held.
void WriteReplaceList(const ReplaceList& list, const std::string& path);

// WriteReplaceList without the error: a list that cannot be written is not reported.
void SaveReplaceList(const ReplaceList& list, const std::string& path);

// Replaces `list` by the content of the file at `path`. Returns false, leaving `list` unchanged,
// when no file exists there; a file that is not a well-formed list loads as a list without rules
// and with all conditions off. Throws Error when IgnoreCase holds no Boolean (the rules are then
// already removed) and XmlError when the file's entities expand beyond reason.
// `firstItemLoaded`, when given, is set to whether the file's first Item became the first rule
// (an Item without Find or Replace is skipped); a window selects that rule.
bool LoadReplaceList(ReplaceList& list, const std::string& path, bool* firstItemLoaded = nullptr);

// A list file's Boolean: a decimal number (true when not zero) or "True"/"False" in any letter
// case. Throws Error "'<text>' is not a valid boolean value" for anything else.
bool ParseBoolean(std::string_view text);

}  // namespace textmason
