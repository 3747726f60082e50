#pragma once
// The texts of a list held as Unicode, turned into the bytes that the list's files hold.

#include <string>
#include <string_view>
#include <vector>

#include "storage/ReplaceList.h"

namespace textmason {

// `list` with its rule and condition texts in the encoding its files are in (list.Encoding), the
// form that RulePipeline, ApplyRules and ConditionsAllow match against a file's bytes. Nothing
// changes for UTF-8. For Windows-1251 each text becomes the code page's bytes, and where a text
// holds a character that the code page cannot hold:
// - a find text or an XPath query: no file in the code page can hold what it looks for, so the
//   rule matches nothing (it is left unchecked, keeping its number for error messages);
// - a replacement: the character becomes "?", as a character typed that the code page lacks
//   always did;
// - a condition text: the text occurs in no file, so "contains" never holds and "lacks" always
//   does, and the conditions decide accordingly.
// Texts that are not UTF-8 at all are treated as holding such a character.
// The texts are turned in place: a caller that needs `list` no more moves it in.
ReplaceList InFileEncoding(ReplaceList list);

// True when `sample`, the start of a text, is UTF-8 with characters beyond ASCII: a text that a
// Windows-1251 list would probably not match as its user meant. A character cut off by the end
// of the sample counts as UTF-8.
bool LooksLikeUtf8Text(std::string_view sample);

// Whether the files at `paths` look like UTF-8 text, judged by the first few kilobytes of each:
// true when one does and none of the others holds bytes beyond ASCII that are not UTF-8. Files
// that cannot be read do not count.
bool FilesLookLikeUtf8(const std::vector<std::string>& paths);

}  // namespace textmason
