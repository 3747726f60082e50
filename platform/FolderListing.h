#pragma once
// The files of one folder chosen by wildcard masks, as the files page lists them.

#include <string>
#include <string_view>
#include <vector>

namespace textmason {

// True when `name` matches the wildcard `pattern`: "*" stands for any characters, "?" for one;
// letters compare without regard to case. A pattern ending in ".*" also takes a name without a
// dot ("*.*" takes every name), as masks do on the systems where they come from.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// A folder, a mask and the names of the files that the last reading found there. Names are file
// names as the system gives them (bytes); sorting and matching read them as UTF-8.
class FolderListing {
 public:
  // Relative folder texts are taken from the working folder of the program at first, and from the
  // last folder entered afterwards.
  FolderListing();

  // Makes the folder that `text` names the listed folder; nothing is read yet. An empty text
  // changes nothing. When the last component of the text holds "*" or "?" or names a file, the
  // folder part alone counts. Throws Error when the folder cannot be entered.
  void ApplyFolderText(std::string_view text);

  // Sets the mask: patterns separated by ";" (an empty one matches nothing); nothing is read yet.
  // Throws Error, changing nothing, when a pattern cannot name a file of a folder (it holds "/").
  void SetMask(std::string_view mask);

  // Reads the folder again: the regular files whose names do not begin with "." and match a
  // pattern of the mask, in one list sorted without regard to case (a name that two patterns
  // match stands twice). Throws Error when the folder cannot be read; the listing is then
  // unchanged. Does nothing while no folder has been entered.
  void Reread();

  // The absolute, normalised path of the listed folder ("" until one is entered); it ends in "/"
  // only for the root folder.
  const std::string& ListedFolder() const { return folder_; }
  const std::string& Mask() const { return mask_; }
  const std::vector<std::string>& ListedNames() const { return names_; }

  // The path of a listed name.
  std::string PathOf(std::string_view name) const;

 private:
  std::string currentFolder_;  // where relative folder texts start
  std::string folder_;
  std::string mask_;
  std::vector<std::string> names_;
};

}  // namespace textmason
