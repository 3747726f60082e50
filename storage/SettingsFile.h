#pragma once
// The settings file (Settings.xml): the main window's state between two runs. UTF-8 without a
// declaration, root "Settings", one element a value. Texts here are UTF-8.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace textmason {

class SettingsFile {
 public:
  // Reads the file; one that cannot be read, is far too big, does not parse or whose root is not
  // "Settings" holds no values.
  static SettingsFile Read(const std::string& path);

  // The text of the first element of that name; empty when there is none.
  std::string Text(const std::string& name) const;

 private:
  std::map<std::string, std::string> texts_;
};

// Writes the values as elements of that name, in the order given. Throws Error when the file
// cannot be written; it then keeps what it held.
void WriteSettings(const std::vector<std::pair<std::string, std::string>>& values,
                   const std::string& path);

// A stored number: blanks, an optional sign, then decimal digits or hexadecimal ones after "$",
// "x" or "0x" (x in either case), within the 32-bit signed range, and nothing after. The empty
// text gives `defaultValue`. Throws Error for any other text.
int ReadSettingInteger(std::string_view text, int defaultValue);

// The user's masks in one text: separated by tabs; an entry holding a blank, a control character
// or a double quote is put in double quotes, its double quotes doubled.
std::string JoinMasks(const std::vector<std::string>& masks);
// The masks of a joined text: any run of blanks, tabs and control characters separates them; a
// quoted one runs to its closing quote (or the end), a doubled quote standing for one.
std::vector<std::string> SplitMasks(std::string_view joined);

}  // namespace textmason
