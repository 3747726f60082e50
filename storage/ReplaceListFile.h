#pragma once
// Replace list files (*.lst): XML in Windows-1251 whatever the system, root "List". A character
// of a text that Windows-1251 cannot hold is written as a character reference, so that a list
// keeps every character it is given and a list without such characters is the file it always was.

#include <string>
#include <string_view>

#include "storage/ReplaceList.h"

namespace textmason {

// Writes `list` to `path`, replacing any file there. Throws Error, naming the file and the reason,
// when it cannot be written; the file then keeps whatever it held.
void WriteReplaceList(const ReplaceList& list, const std::string& path);

// WriteReplaceList without the error: a list that cannot be written is not reported.
void SaveReplaceList(const ReplaceList& list, const std::string& path);

// What LoadReplaceList found at a path.
struct ListLoad {
  bool found = false;    // a file exists there
  bool damaged = false;  // it is no list (not well-formed, another root): loaded as an empty one
  explicit operator bool() const { return found; }
};

// Replaces `list` by the content of the file at `path`. Finds nothing, leaving `list` unchanged,
// when no file exists there; a file that is not a well-formed list loads as a list without rules
// and with all conditions off, and is found damaged. Throws Error when the file cannot be read
// (`list` unchanged) or IgnoreCase holds no Boolean (the rules are then already removed), and
// XmlError when the file's entities expand beyond reason.
// `firstItemLoaded`, when given, is set to whether the file's first Item became the first rule
// (an Item without Find or Replace is skipped); a window selects that rule.
ListLoad LoadReplaceList(ReplaceList& list, const std::string& path,
                         bool* firstItemLoaded = nullptr);

// How the bytes of a list are read: as plain XML straight from the bytes where they are that (as
// the parser would read them, only faster), with the parser otherwise; or always with the parser.
enum class ListParsing { kPlainWhereItCan, kParserAlways };

// What LoadReplaceListBytes found in a list's bytes.
struct ListBytesLoad {
  bool damaged = false;          // no list: loaded as an empty one
  bool firstItemLoaded = false;  // see LoadReplaceList
  bool readPlain = false;        // read straight from the bytes, without the parser
};

// LoadReplaceList of a file's bytes, with its errors.
ListBytesLoad LoadReplaceListBytes(ReplaceList& list, std::string_view bytes, ListParsing parsing);

// A damaged list file must not be overwritten with the empty list it loaded as: this renames it
// to the first free name of "<path>.damaged", "<path>.damaged.2", ... (a symbolic link is renamed
// itself, its target is left alone). When it cannot be renamed it stays where it is, and must not
// be written.
struct DamagedListSetAside {
  bool renamed = false;
  std::string message;  // for the user: the file and what was done with it
};
DamagedListSetAside SetAsideDamagedList(const std::string& path);
// For the user: a list file that was loaded but is damaged, and what that did to the rules.
std::string DamagedListMessage(const std::string& path);

// A list file's Boolean: a decimal number (true when not zero) or "True"/"False" in any letter
// case. Throws Error "'<text>' is not a valid boolean value" for anything else.
bool ParseBoolean(std::string_view text);

}  // namespace textmason
