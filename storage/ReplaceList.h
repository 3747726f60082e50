#pragma once
// The replace list: ordered rules, the case choice and the conditions. Plain data, shared by the
// batch run, the list file and the windows. Its texts are Unicode, in UTF-8, whatever the encoding
// of the files: the engine turns them into the bytes of that encoding when a run starts.

#include <string>
#include <vector>

namespace textmason {

// How the files of a list are encoded, and so how its texts are matched.
enum class TextEncoding {
  Windows1251,  // every byte is a character of the code page; what a list that names none means
  Utf8,
};

struct ReplaceRule {
  std::string Find;     // stored form: each line break is the marker "[nw]"
  std::string Replace;  // stored form
  std::string XPath;    // empty for a plain rule; taken literally
  bool Checked = false;

  bool operator==(const ReplaceRule&) const = default;
};

// Texts that a text must contain or lack to be corrected, each switched on by its own flag, in two
// groups that have flags of their own. Only the texts are stored in list files.
struct ReplaceConditions {
  bool ReplaceOn = false;
  bool ReplaceIfContainsOn = false;
  std::string ReplaceIfContains;
  bool ReplaceIfAbsentOn = false;
  std::string ReplaceIfAbsent;

  bool DontReplaceOn = false;
  bool DontReplaceIfContainsOn = false;
  std::string DontReplaceIfContains;
  bool DontReplaceIfAbsentOn = false;
  std::string DontReplaceIfAbsent;

  // Switches on exactly the conditions that have a text, and the groups that have one of them on.
  void DeriveConditionFlags() {
    ReplaceIfContainsOn = !ReplaceIfContains.empty();
    ReplaceIfAbsentOn = !ReplaceIfAbsent.empty();
    DontReplaceIfContainsOn = !DontReplaceIfContains.empty();
    DontReplaceIfAbsentOn = !DontReplaceIfAbsent.empty();
    ReplaceOn = ReplaceIfContainsOn || ReplaceIfAbsentOn;
    DontReplaceOn = DontReplaceIfContainsOn || DontReplaceIfAbsentOn;
  }

  bool operator==(const ReplaceConditions&) const = default;
};

struct ReplaceList {
  std::vector<ReplaceRule> Rules;  // run first to last
  bool IgnoreCase = true;
  ReplaceConditions Conditions;
  TextEncoding Encoding = TextEncoding::Windows1251;
};

}  // namespace textmason
