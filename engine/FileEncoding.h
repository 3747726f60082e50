#pragma once
// The texts of a list held as Unicode, turned into the bytes that the list's files hold.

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
ReplaceList InFileEncoding(const ReplaceList& list);

}  // namespace textmason
